// The name under which the context rules, the password list and the paste-key table know an application.
#pragma once

#include <string>
#include <string_view>

#include "core/app_name_lists.h"

namespace murmelo {

// The application id that a Flatpak sandbox's /.flatpak-info gives (key "name" of the group "[Application]");
// empty when the text has none.
std::string flatpak_application_id(std::string_view flatpak_info);

// A sandboxed application goes by its application id, for its executable is the sandbox's own or an unknown path
// inside it; any other by the file name of its executable image.
std::string application_name_for_rules(std::string_view image_path, std::string_view sandbox_application_id,
                                       PlatformNames platform);

}  // namespace murmelo
