#include "platform/uri_opener.h"

#include <gio/gio.h>

#include "platform/linux/glib_ptr.h"

namespace murmelo::platform {

Status open_uri_in_browser(const std::string& url) {
  GError* raw_error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw_error)) return done();
  GErrorPtr error(raw_error);
  return fail(error ? error->message : "no application opens " + url);
}

}  // namespace murmelo::platform
