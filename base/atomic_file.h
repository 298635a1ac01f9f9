// Durable replacement of a whole file: a crash, a kill or a full disk at any moment leaves the old file or the
// new one, never a mix. The new file is readable by its owner only from its first byte, since what is saved this
// way holds history, tokens and sessions. The temporary beside the target has a name no other writer uses, is
// removed when the replacement fails, and those left by killed writers are removed at the next replacement.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace murmelo {

Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The same, but only where the target does not exist yet: false when it does, and then it stays as it was. For what
// is written once and may be raced for, such as a key two starting services both try to create.
Result<bool> create_file_atomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace murmelo
