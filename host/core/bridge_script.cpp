#include "core/bridge_script.h"

#include <nlohmann/json.hpp>

namespace murmelo {
namespace {

// Requests are JSON texts {"kind": "command" | "window", "name", "args"}. An error reaches the page as the object
// {code, message} it came as (page/shared/host.js makes it a typed error).
constexpr std::string_view kBridgeBody = R"JS(
  const call = async (kind, name, args) => {
    const reply = await post(JSON.stringify({ kind, name: String(name), args: args ?? {} }));
    const answer = JSON.parse(reply);
    if (Object.prototype.hasOwnProperty.call(answer, 'error')) throw answer.error;
    return answer.ok === undefined ? null : answer.ok;
  };
  const nothing = () => undefined;
  const listeners = new Map();
  const dispatch = (event, payload) => {
    for (const handler of [...(listeners.get(event) ?? [])]) {
      try {
        const pending = handler({ event, payload });
        if (pending && typeof pending.catch === 'function') pending.catch((err) => console.error('[bridge]', event, err));
      } catch (err) {
        console.error('[bridge]', event, err);
      }
    }
  };
  const windowOps = Object.freeze({
    hide: () => call('window', 'hide').then(nothing),
    show: () => call('window', 'show').then(nothing),
    setFocus: () => call('window', 'setFocus').then(nothing),
    scaleFactor: () => call('window', 'scaleFactor'),
    outerPosition: () => call('window', 'outerPosition'),
    outerSize: () => call('window', 'outerSize'),
    innerSize: () => call('window', 'innerSize'),
    setPosition: (position) => call('window', 'setPosition', { x: position?.x, y: position?.y }).then(nothing),
    currentMonitor: () => call('window', 'currentMonitor'),
    primaryMonitor: () => call('window', 'primaryMonitor'),
  });
  const bridge = {
    invoke: (command, args = {}) => call('command', command, args),
    listen: async (event, handler) => {
      if (typeof handler !== 'function') throw 'listen: the handler must be a function';
      const name = String(event);
      const entry = (payload) => handler(payload);
      if (!listeners.has(name)) listeners.set(name, new Set());
      listeners.get(name).add(entry);
      return () => { listeners.get(name)?.delete(entry); };
    },
    window: windowOps,
  };
  Object.defineProperty(bridge, DISPATCH, { value: dispatch });
  Object.defineProperty(window, '__MURMELO__', { value: Object.freeze(bridge), enumerable: true });
)JS";

}  // namespace

std::string bridge_script(std::string_view post_function) {
  return "(() => {\n  'use strict';\n  if (window.__MURMELO__) return;\n  const post = " + std::string(post_function) +
         ";\n  const DISPATCH = " + nlohmann::json(kBridgeDispatchName).dump() + ";" + std::string(kBridgeBody) +
         "})();\n";
}

}  // namespace murmelo
