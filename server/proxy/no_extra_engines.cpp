// The shipped proxy: offline and upstream only.
#include "proxy/extra_engines.h"

namespace murmelo::server::proxy {

std::vector<std::string_view> extra_engine_names() { return {}; }

std::optional<EngineChoice> make_extra_engine(std::string_view) { return std::nullopt; }

}  // namespace murmelo::server::proxy
