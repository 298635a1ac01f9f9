#pragma once
// The command-line options both services take for their connection bounds, read the same way by each.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "common/command_line.h"
#include "common/front_limits.h"

namespace murmelo::server {

// A service's own usage text and option specs, followed by those of the connection bounds.
std::string with_front_usage(std::string_view usage);
std::vector<OptionSpec> with_front_option_specs(std::vector<OptionSpec> specs);

Result<FrontLimits> front_limits(const CommandLine& options);

}  // namespace murmelo::server
