#include "services/config_commands.h"

#include "core/app_config.h"
#include "core/url_rules.h"

namespace murmelo::services {

void add_config_commands(CommandTable& table, std::function<ResourceRoots()> roots, UriOpener open_uri) {
  table.add("get_app_config", {}, [](const CommandArgs&) -> CommandResult {
    return app_config_json(build_app_config());
  });

  table.add("load_dictionary", {}, [roots](const CommandArgs&) -> CommandResult {
    return load_base_dictionary(roots());
  });

  table.add("open_external", {{"url", ArgType::kText}}, [open_uri](const CommandArgs& args) -> CommandResult {
    const std::string url = args.text("url");
    if (!is_openable_url(url)) return fail(kOnlyHttpsError);
    auto opened = open_uri(url);
    if (!opened) return fail(opened.error());
    return nlohmann::json(nullptr);
  });
}

}  // namespace murmelo::services
