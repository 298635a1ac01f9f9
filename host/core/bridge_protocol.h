// The host's half of the bridge window.__MURMELO__, the same behind every web view: what one page request asks
// for, the reply text it gets, and the script that hands a host event to the page. Each web view only carries
// these texts (core/bridge_script.h is the page's half).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command_table.h"

namespace murmelo {

// What the bridge carries: a host command (`invoke`) or one of the window operations (`window.*`).
enum class BridgeCall { kCommand, kWindow };

// Runs one request and gives `answer` its result: at once, or for a command that runs as a job when it is done.
using BridgeHandler =
    std::function<void(BridgeCall kind, std::string_view name, const nlohmann::json& args, Answer answer)>;
// Receives the reply text of one request, once, on the event-loop thread.
using BridgeReply = std::function<void(std::string reply)>;

// A request is the JSON text {"kind": "command" | "window", "name": text, "args": object}; the reply is the JSON
// text {"ok": value} or {"error": {"code": text, "message": text}}, the code one of host/core/bridge_contract.json's
// error codes: the failure's own where it carries one, else "failed". A malformed request or a missing handler is
// answered with "bad-request".
void answer_bridge_request(const BridgeHandler& handler, std::string_view request, BridgeReply reply);

// The script that hands one host event to every listener of the page. Text that is not valid UTF-8 is replaced,
// never thrown on.
std::string bridge_event_script(std::string_view event, const nlohmann::json& payload);

// JSON text for the page: invalid UTF-8 in any string is replaced rather than thrown on.
std::string page_json_text(const nlohmann::json& value);

}  // namespace murmelo
