// Switches the capsule's own toolkit and web engine read from the environment: they suit an 80×46 pill that draws
// nothing with OpenGL, not the programs the capsule starts for the user, such as the browser of a link.
#pragma once

#include <string>
#include <vector>

namespace murmelo::platform {

// Sets each switch the user has not set; before the toolkit starts, which reads them once.
void set_toolkit_environment();

// The switches set_toolkit_environment set (not those the user had set), to leave out of a started program's
// environment.
const std::vector<std::string>& toolkit_only_variables();

}  // namespace murmelo::platform
