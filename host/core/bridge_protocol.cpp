#include "core/bridge_protocol.h"

#include "core/bridge_script.h"

namespace murmelo {
namespace {

std::string error_reply(std::string_view code, std::string text) {
  return page_json_text(nlohmann::json{{"error", {{"code", code}, {"message", std::move(text)}}}});
}

// A failure that carries no kind of its own is a plain "failed" one to the page.
std::string error_reply(const Error& failure) {
  return error_reply(failure.code.empty() ? kBridgeFailed : std::string_view(failure.code), failure.text);
}

bool is_string_member(const nlohmann::json& object, const char* name) {
  return object.contains(name) && object[name].is_string();
}

}  // namespace

std::string page_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void answer_bridge_request(const BridgeHandler& handler, std::string_view request, BridgeReply reply) {
  const nlohmann::json message = nlohmann::json::parse(request, nullptr, false);
  if (!message.is_object() || !is_string_member(message, "kind") || !is_string_member(message, "name"))
    return reply(error_reply(kBridgeBadRequest, "bridge: malformed request"));
  if (!handler) return reply(error_reply(kBridgeBadRequest, "bridge: the host is not ready"));
  const std::string& kind = message["kind"].get_ref<const std::string&>();
  if (kind != "window" && kind != "command") {
    return reply(error_reply(kBridgeBadRequest, "bridge: unknown request kind '" + kind + "'"));
  }
  const nlohmann::json args = message.value("args", nlohmann::json::object());
  handler(kind == "window" ? BridgeCall::kWindow : BridgeCall::kCommand, message["name"].get_ref<const std::string&>(),
          args, [reply = std::move(reply)](CommandResult result) {
            if (!result) return reply(error_reply(result.failure()));
            reply(page_json_text(nlohmann::json{{"ok", result.value()}}));
          });
}

std::string bridge_event_script(std::string_view event, const nlohmann::json& payload) {
  return "window.__MURMELO__ && window.__MURMELO__[" + nlohmann::json(kBridgeDispatchName).dump() + "](" +
         page_json_text(nlohmann::json(event)) + ", " + page_json_text(payload) + ");";
}

}  // namespace murmelo
