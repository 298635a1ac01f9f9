// The system's own dialog that asks the user where to save a file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace murmelo::platform {

// Opens the save dialog with `title`, in the user's Downloads folder, with `suggested_name` filled in, and waits
// for the user (a modal loop on the calling UI thread). The chosen path; nothing when the user cancels; or the
// dialog's failure.
Result<std::optional<std::filesystem::path>> choose_save_path(const std::string& title,
                                                               const std::string& suggested_name);

}  // namespace murmelo::platform
