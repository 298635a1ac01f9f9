#include "services/desktop_commands.h"

#include <string>

#include "platform/desktop_session.h"

namespace murmelo::services {

void add_desktop_commands(CommandTable& table, std::vector<DesktopNotice> notices) {
  // The names of the notices, in the order they were found; the page shows each once, as a toast.
  table.add("get_desktop_notices", {}, [notices = std::move(notices)](const CommandArgs&) -> CommandResult {
    nlohmann::json names = nlohmann::json::array();
    for (DesktopNotice notice : notices) names.push_back(std::string(desktop_notice_code(notice)));
    return names;
  });
  table.add("get_autostart", {}, [](const CommandArgs&) -> CommandResult {
    auto enabled = platform::starts_with_system();
    if (!enabled) return fail(enabled.error());
    return nlohmann::json(enabled.value());
  });
  // Answers the state that holds afterwards, so the switch shows the truth even when the desktop refused.
  table.add("set_autostart", {{"enabled", ArgType::kBoolean}}, [](const CommandArgs& args) -> CommandResult {
    if (auto set = platform::set_starts_with_system(args.boolean("enabled")); !set) return fail(set.error());
    auto enabled = platform::starts_with_system();
    if (!enabled) return fail(enabled.error());
    return nlohmann::json(enabled.value());
  });
}

}  // namespace murmelo::services
