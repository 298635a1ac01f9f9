// murmelo-page-policy: prints the content security policy the program sends with its page, for the page's own
// services at the given addresses (the build's maker domains included), so that the UI tests serve the page
// under exactly the program's policy. Never shipped.
#include <cstdio>

#include "core/app_config.h"
#include "core/content_security_policy.h"
#include "shell/shell_build.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: murmelo-page-policy WORKER_URL SIGN_IN_URL\n");
    return 2;
  }
  murmelo::AppConfig config = murmelo::build_app_config();
  config.worker_url = argv[1];
  config.supabase_url = argv[2];
  std::printf("%s\n", murmelo::content_security_policy(config, murmelo::shell::build::kMakerDomains).c_str());
  return 0;
}
