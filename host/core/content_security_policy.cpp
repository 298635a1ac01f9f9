/*
 * Collects the connect-src sources in a fixed order without repeats, then sets them into otherwise
 * constant policy text. url_origin() turns an address it cannot use into an empty string, which
 * add_source() drops, so such a service adds no source.
 */
#include "core/content_security_policy.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace murmelo {

std::string url_origin(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  // Starts behind "://", whose own slashes would otherwise end the search: with a five-letter
  // scheme it starts at 8. Without a path the result is npos and substr() takes the whole rest.
  const auto authority_end = url.find_first_of("/?#", scheme_end + 3);
  std::string origin(url.substr(0, authority_end));
  const std::string_view authority = std::string_view(origin).substr(scheme_end + 3);
  // A user name or password in the address is no part of an origin, and a blank one is no address at all.
  if (authority.empty() || authority.find_first_of("@ \t\r\n;'\"") != std::string_view::npos) return {};
  std::transform(origin.begin(), origin.end(), origin.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return origin;
}

namespace {

void add_source(std::vector<std::string>& sources, std::string source) {
  if (source.empty() || std::find(sources.begin(), sources.end(), source) != sources.end()) return;
  sources.push_back(std::move(source));
}

std::string joined(const std::vector<std::string>& sources) {
  std::string text;
  // Each source brings its leading blank, so the list can follow "connect-src" directly.
  for (const auto& source : sources) text.append(" ").append(source);
  return text;
}

}  // namespace

std::string content_security_policy(const AppConfig& config, std::span<const std::string_view> maker_domains) {
  std::vector<std::string> connect{"'self'"};
  add_source(connect, url_origin(config.worker_url));
  for (std::string_view domain : maker_domains) {
    // An empty domain is skipped here because the text built from it would not be empty and
    // add_source() would keep it.
    if (!domain.empty()) add_source(connect, "https://*." + std::string(domain));
  }
  add_source(connect, url_origin(config.supabase_url));
  return "default-src 'self'; connect-src" + joined(connect) +
         "; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
         "font-src 'self'; worker-src 'self' blob:";
}

}  // namespace murmelo
