// Hands a web address to the desktop's default browser.
#pragma once

#include <string>

#include "base/result.h"

namespace murmelo::platform {

// The opener's description of a failure as the error text.
Status open_uri_in_browser(const std::string& url);

}  // namespace murmelo::platform
