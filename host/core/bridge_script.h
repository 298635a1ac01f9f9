// The page-side half of the bridge: the script that defines window.__MURMELO__ before any page script runs. Each
// backend supplies its own transport, a JavaScript function that posts one JSON text to the host and resolves
// with the host's JSON reply text: {"ok": value} or {"error": {"code": text, "message": text}}.
#pragma once

#include <string>
#include <string_view>

namespace murmelo {

// The name the host's event dispatcher has inside the page; the host calls it as
// window.__MURMELO__[kBridgeDispatchName](event, payload).
inline constexpr std::string_view kBridgeDispatchName = "__dispatch";

std::string bridge_script(std::string_view post_function);

}  // namespace murmelo
