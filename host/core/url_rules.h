// Which addresses the program hands to the desktop's browser.
#pragma once

#include <string_view>

namespace murmelo {

inline constexpr char kOnlyHttpsError[] = "only https urls allowed";

// Only "https://" exactly, in lower case: anything else could start another program through its scheme handler.
bool is_openable_url(std::string_view url);

}  // namespace murmelo
