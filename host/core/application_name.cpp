#include "core/application_name.h"

#include "core/app_context_rules.h"

namespace murmelo {
namespace {

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string flatpak_application_id(std::string_view flatpak_info) {
  bool in_application = false;
  while (!flatpak_info.empty()) {
    const auto end = flatpak_info.find('\n');
    const std::string_view line = trimmed(flatpak_info.substr(0, end));
    flatpak_info.remove_prefix(end == std::string_view::npos ? flatpak_info.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_application = line == "[Application]";
      continue;
    }
    const auto equals = line.find('=');
    if (in_application && equals != std::string_view::npos && trimmed(line.substr(0, equals)) == "name") {
      return std::string(trimmed(line.substr(equals + 1)));
    }
  }
  return {};
}

std::string application_name_for_rules(std::string_view image_path, std::string_view sandbox_application_id,
                                       PlatformNames platform) {
  if (!sandbox_application_id.empty()) return std::string(sandbox_application_id);
  return std::string(executable_name_from_image_path(image_path, platform));
}

}  // namespace murmelo
