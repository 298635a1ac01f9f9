/*
 * Checks the policy text built from the configured addresses and the app's domains. url_origin
 * cuts an address down to scheme, host and port, or gives an empty string when it cannot, and
 * content_security_policy lists what is left under connect-src.
 */
#include "core/content_security_policy.h"

#include <gtest/gtest.h>

#include <array>

namespace murmelo {
namespace {

TEST(UrlOrigin, KeepsSchemeHostAndPortOnly) {
  const struct {
    const char* url;
    const char* origin;
  } cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787"},
      {"https://Proxy.Example.com/openai/v1?x=1", "https://proxy.example.com"},
      {"https://auth.example.com#frag", "https://auth.example.com"},
      {"", ""},
      {"example.com", ""},
      {"https://", ""},
      {"https://user:pw@evil.example", ""},
      {"https://a.example; script-src *", ""},
  };
  // The host is lower-cased and path, query and fragment are dropped. User info or characters that
  // do not belong in a host give an empty origin instead of a partly kept one.
  for (const auto& c : cases) EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
}

TEST(ContentSecurityPolicy, ListsEachDirectiveWithTheConfiguredOrigins) {
  const AppConfig config{"ru", "https://proxy.example.ru/base", "https://murmelo.ru", "https://auth.example.ru", "key"};
  const std::array<std::string_view, 2> domains{"murmelo.app", "murmelo.ru"};
  EXPECT_EQ(content_security_policy(config, domains),
            "default-src 'self'; "
            "connect-src 'self' https://proxy.example.ru https://*.murmelo.app https://*.murmelo.ru "
            "https://auth.example.ru; "
            "script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
            "font-src 'self'; worker-src 'self' blob:");
}

TEST(ContentSecurityPolicy, LeavesOutWhatIsMissingOrRepeatedOrCouldInjectADirective) {
  const AppConfig config{"global", "http://127.0.0.1:8787", "", "http://127.0.0.1:8787; script-src *", ""};
  const std::array<std::string_view, 2> domains{"", "murmelo.app"};
  const std::string policy = content_security_policy(config, domains);
  EXPECT_NE(policy.find("connect-src 'self' http://127.0.0.1:8787 https://*.murmelo.app; script-src 'self'"),
            std::string::npos)
      << policy;
  EXPECT_EQ(policy.find("script-src *"), std::string::npos);
}

}  // namespace
}  // namespace murmelo
