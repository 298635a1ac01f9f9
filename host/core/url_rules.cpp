#include "core/url_rules.h"

namespace murmelo {

bool is_openable_url(std::string_view url) { return url.starts_with("https://"); }

}  // namespace murmelo
