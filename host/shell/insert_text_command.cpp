#include "shell/insert_text_command.h"

namespace murmelo::shell {

void add_insert_text_command(CommandTable& table, EventEmitter emit) {
  table.add("insert_text", {{"text", ArgType::kText}}, [emit](const CommandArgs& args) -> CommandResult {
    emit("insert-text", args.text("text"));
    return nlohmann::json(nullptr);
  });
}

}  // namespace murmelo::shell
