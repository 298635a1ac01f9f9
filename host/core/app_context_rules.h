// The application context of the foreground window ("password", "messenger", "email", "code", "docs", "other"),
// decided from its executable name and title by the fixed lists, then raised to "password" when the focused
// element turns out to be a password field.
#pragma once

#include <string_view>

#include "core/app_name_lists.h"

namespace murmelo {

enum class AppContext { kPassword, kMessenger, kEmail, kCode, kDocs, kOther };

std::string_view app_context_text(AppContext context);

// The file-name part of a process image path: after the last "\" or "/" on Windows, after the last "/" on Linux,
// where the " (deleted)" mark that /proc/PID/exe adds to a binary replaced by an upgrade is dropped as well.
std::string_view executable_name_from_image_path(std::string_view image_path, PlatformNames platform);

// The context that the lists give. Both texts are UTF-8 as the window system reports them: an executable name
// that is not well-formed counts as no name; ill-formed parts of the title become U+FFFD. The title is cut to
// what a 256-unit UTF-16 buffer holds, names and title are lower-cased with the full Unicode mapping, then the
// first rule that matches wins: password title word, password executable, messenger, mail, browser (email when
// the title has a web-mail word, else other), code, docs, other.
AppContext app_context_from_rules(std::string_view executable_name, std::string_view title, PlatformNames platform);

// What the accessibility layer said about the focused element; a time-out or a missing worker is kUnknown.
enum class PasswordFieldAnswer { kYes, kNo, kUnknown };

// Only a definite kYes changes the answer. Callers skip the question when the rules already said kPassword.
AppContext app_context_with_password_field(AppContext from_rules, PasswordFieldAnswer answer);

}  // namespace murmelo
