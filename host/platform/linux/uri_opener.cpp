#include "platform/uri_opener.h"

#include <gio/gio.h>

#include "platform/linux/glib_ptr.h"
#include "platform/linux/toolkit_environment.h"

namespace murmelo::platform {

Status open_uri_in_browser(const std::string& url) {
  // The browser gets the user's environment, not the switches that trim the capsule's own drawing: a browser built
  // on WebKit would otherwise draw without its GPU paths.
  GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
  for (const std::string& name : toolkit_only_variables()) g_app_launch_context_unsetenv(context.get(), name.c_str());
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), context.get(), &raw_error)) return done();
  GErrorPtr error(raw_error);
  return fail(error ? error->message : "no application opens " + url);
}

}  // namespace murmelo::platform
