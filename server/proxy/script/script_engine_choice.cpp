// The proxy's test build: the script engine, answering from a queue a test fills through /__control/.
#include "proxy/extra_engines.h"
#include "proxy/script/script_engine.h"

namespace murmelo::server::proxy {

std::vector<std::string_view> extra_engine_names() { return {"script"}; }

std::optional<EngineChoice> make_extra_engine(std::string_view name) {
  if (name != "script") return std::nullopt;
  auto script = std::make_unique<ScriptEngine>();
  ScriptEngine* raw = script.get();
  return EngineChoice{std::move(script), raw, "/__control/",
                     [raw](httplib::Server& server) { raw->add_control_routes(server); }};
}

}  // namespace murmelo::server::proxy
