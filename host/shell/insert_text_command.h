// insert_text: any caller of the bridge can have a text delivered as if it had been dictated.
#pragma once

#include "core/command_table.h"
#include "shell/shell_context.h"

namespace murmelo::shell {

void add_insert_text_command(CommandTable& table, EventEmitter emit);

}  // namespace murmelo::shell
