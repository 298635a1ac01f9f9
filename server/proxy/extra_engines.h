#pragma once
// The engines a build of the proxy offers besides offline and upstream. The shipped program offers none; its test
// build (murmelo-proxy-test) adds the script engine and its control routes, so that neither ships.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "proxy/engine.h"
#include "proxy/request_recorder.h"

namespace murmelo::server::proxy {

// An engine and what it brings beside its answers.
struct EngineChoice {
  std::unique_ptr<Engine> engine;
  // Keeps every request with the status it got; nothing when the engine does not.
  RequestRecorder* recorder = nullptr;
  // Where its own routes live, served to local tools only (see HttpBasics::local_tools_prefix).
  std::string local_tools_prefix = {};
  std::function<void(httplib::Server&)> add_routes = {};
};

// The names this build adds to --engine, or none.
std::vector<std::string_view> extra_engine_names();
// The engine of that name, or nothing when this build has none of that name.
std::optional<EngineChoice> make_extra_engine(std::string_view name);

}  // namespace murmelo::server::proxy
