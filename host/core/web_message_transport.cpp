#include "core/web_message_transport.h"

#include "core/bridge_protocol.h"

namespace murmelo {

// Requests carry an id; the reply with that id resolves the request that sent it, whatever came before it. A
// reply with an unknown id (a page reloaded since) is dropped.
const std::string_view kWebMessageTransport = R"JS((() => {
  const pending = new Map();
  let next = 0;
  window.chrome.webview.addEventListener('message', (event) => {
    const reply = event.data;
    const resolve = reply && pending.get(reply.id);
    if (!resolve) return;
    pending.delete(reply.id);
    resolve(reply.answer);
  });
  return (message) => new Promise((resolve) => {
    const id = ++next;
    pending.set(id, resolve);
    window.chrome.webview.postMessage(JSON.stringify({ channel: 'murmelo', id, message }));
  });
})())JS";

std::optional<WebMessageEnvelope> parse_web_message(std::string_view text) {
  const nlohmann::json envelope = nlohmann::json::parse(text, nullptr, false);
  if (!envelope.is_object() || !envelope.contains("channel") || !envelope["channel"].is_string()) return std::nullopt;
  const auto message = envelope.find("message");
  if (message != envelope.end() && !message->is_string()) return std::nullopt;
  return WebMessageEnvelope{envelope["channel"], envelope.value("id", nlohmann::json()),
                            message == envelope.end() ? std::string() : message->get<std::string>()};
}

std::string web_message_reply(const nlohmann::json& id, std::string_view answer) {
  return page_json_text(nlohmann::json{{"answer", answer}, {"id", id}});
}

}  // namespace murmelo
