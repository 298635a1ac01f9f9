#include "common/front_options.h"

#include <chrono>

namespace murmelo::server {

namespace {

constexpr std::string_view kFrontUsage =
    R"(  --request-timeout S       seconds for a request's headers, and the start of any body or answer (default 10)
  --idle-timeout S          seconds a kept-alive connection may wait for its next request (default 5)
  --min-transfer-rate B     bytes per second a body or an answer must keep up after that (default 8192)
  --max-connections N       open connections at once (default 512)
  --max-connections-per-address N
                            open connections at once from one client address (default 128)
)";

}  // namespace

std::string with_front_usage(std::string_view usage) { return std::string(usage) + std::string(kFrontUsage); }

std::vector<OptionSpec> with_front_option_specs(std::vector<OptionSpec> specs) {
  for (const char* name : {"request-timeout", "idle-timeout", "min-transfer-rate", "max-connections",
                           "max-connections-per-address"}) {
    specs.push_back({name});
  }
  return specs;
}

Result<FrontLimits> front_limits(const CommandLine& options) {
  FrontLimits limits;
  const auto request_timeout = options.number("request-timeout", 10, 1, 3600);
  const auto idle_timeout = options.number("idle-timeout", 5, 1, 3600);
  const auto rate = options.number("min-transfer-rate", static_cast<long long>(limits.min_bytes_per_second), 1,
                                   1024LL * 1024 * 1024);
  // Each connection holds a descriptor and a thread: the default descriptor limit of 1024 bounds the total.
  const auto connections = options.number("max-connections", static_cast<long long>(limits.max_connections), 1, 900);
  const auto per_address = options.number("max-connections-per-address",
                                          static_cast<long long>(limits.max_connections_per_address), 1, 900);
  for (const auto* number : {&request_timeout, &idle_timeout, &rate, &connections, &per_address}) {
    if (!number->ok()) return fail(number->error());
  }
  limits.head_timeout = std::chrono::seconds(request_timeout.value());
  limits.transfer_grace = limits.head_timeout;
  limits.idle_timeout = std::chrono::seconds(idle_timeout.value());
  limits.min_bytes_per_second = static_cast<std::size_t>(rate.value());
  limits.max_connections = static_cast<std::size_t>(connections.value());
  limits.max_connections_per_address = static_cast<std::size_t>(per_address.value());
  return limits;
}

}  // namespace murmelo::server
