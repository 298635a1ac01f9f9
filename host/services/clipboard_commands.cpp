#include "services/clipboard_commands.h"

namespace murmelo::services {

void add_clipboard_commands(CommandTable& table, std::shared_ptr<platform::Clipboard> clipboard) {
  table.add("write_clipboard", {{"text", ArgType::kText}}, [clipboard](const CommandArgs& args) -> CommandResult {
    if (auto set = clipboard->set_text(args.text("text")); !set) return fail("clipboard: " + set.error());
    return nlohmann::json(nullptr);
  });
  table.add("read_clipboard_text", {}, [clipboard](const CommandArgs&) -> CommandResult {
    auto text = clipboard->text();
    if (!text) return fail("clipboard: " + text.error());
    return nlohmann::json(text.value());
  });
}

}  // namespace murmelo::services
