// The page's content security policy, built from the build's service configuration. It is sent as a response
// header with the page, so the page cannot loosen it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/app_config.h"

namespace murmelo {

// "scheme://host[:port]" of an absolute address, lower-cased; empty when the text is not an absolute address.
std::string url_origin(std::string_view url);

// default-src 'self'; connect-src 'self', the proxy's origin, every https subdomain of each maker domain and the
// sign-in service's origin; scripts, styles, fonts and workers from the page itself (plus wasm, inline styles and
// blob workers, which the page needs; no inline script, which it does not: the host's own scripts arrive as user
// scripts, outside the policy).
std::string content_security_policy(const AppConfig& config, std::span<const std::string_view> maker_domains);

}  // namespace murmelo
