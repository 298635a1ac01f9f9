#include "services/file_commands.h"

#include <utility>

namespace murmelo::services {
namespace {

// The path as UTF-8 text on every system (the native string is UTF-16 on Windows).
std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

bool is_bare_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

void add_file_commands(CommandTable& table, SavePathChooser choose, FileReplacer replace) {
  table.add("save_text_file", {{"title", ArgType::kText}, {"fileName", ArgType::kText}, {"text", ArgType::kText}},
            [choose = std::move(choose), replace = std::move(replace)](const CommandArgs& args) -> CommandResult {
              const std::string name = args.text("fileName");
              if (!is_bare_file_name(name)) return fail("save: the suggested name is not a file name");
              auto chosen = choose(args.text("title"), name);
              if (!chosen) return fail("save: " + chosen.error());
              if (!chosen.value()) return nlohmann::json(nullptr);
              const std::filesystem::path& path = *chosen.value();
              if (auto written = replace(path, args.text("text")); !written) return fail("save: " + written.error());
              return nlohmann::json(utf8_text(path));
            });
}

}  // namespace murmelo::services
