// write_clipboard and read_clipboard_text: the clipboard's text for the page, with "clipboard: " failures.
#pragma once

#include <memory>

#include "core/command_table.h"
#include "platform/clipboard.h"

namespace murmelo::services {

void add_clipboard_commands(CommandTable& table, std::shared_ptr<platform::Clipboard> clipboard);

}  // namespace murmelo::services
