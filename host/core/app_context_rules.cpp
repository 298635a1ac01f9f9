/*
 * An application is sorted into a context by its executable name and window title. Both are
 * lowered, then compared with the platform's name lists and with title words; the first rule that
 * matches decides, so the order of the checks is their priority. A full image path has to be cut
 * down to its name beforehand. The answer about a password field is applied to the finished result
 * and can only turn it into password.
 */
#include "core/app_context_rules.h"

#include <algorithm>
#include <string>

#include "core/unicode_text.h"

namespace murmelo {
namespace {

// Linux adds this to the path of a running program whose file has been removed or replaced, as an
// update does.
constexpr std::string_view kDeletedBinaryMark = " (deleted)";

// The whole name has to match, whereas title words may stand anywhere in the title.
bool lists(NameList names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool contains_any(std::string_view text, NameList words) {
  return std::any_of(words.begin(), words.end(),
                     [text](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

// An ill-formed name becomes empty instead of being repaired, so it is not compared in an altered
// form.
std::string lowered_executable_name(std::string_view name) {
  const auto decoded = decode_utf8_strict(name);
  return decoded ? encode_utf8(to_lower_unicode(*decoded)) : std::string();
}

std::string lowered_title(std::string_view title) {
  return encode_utf8(to_lower_unicode(cut_to_window_title_buffer(decode_utf8_lossy(title))));
}

}  // namespace

std::string_view app_context_text(AppContext context) {
  switch (context) {
    case AppContext::kPassword: return "password";
    case AppContext::kMessenger: return "messenger";
    case AppContext::kEmail: return "email";
    case AppContext::kCode: return "code";
    case AppContext::kDocs: return "docs";
    case AppContext::kOther: break;
  }
  return "other";
}

std::string_view executable_name_from_image_path(std::string_view image_path, PlatformNames platform) {
  if (platform == PlatformNames::kLinux && image_path.ends_with(kDeletedBinaryMark)) {
    image_path.remove_suffix(kDeletedBinaryMark.size());
  }
  // A backslash is an ordinary character in a Linux file name, so it separates on Windows only:
  // C:\Apps\mail.exe gives mail.exe.
  const std::string_view separators = platform == PlatformNames::kWindows ? "\\/" : "/";
  const std::size_t last = image_path.find_last_of(separators);
  // The result points into the caller's text and is valid only as long as that is.
  return last == std::string_view::npos ? image_path : image_path.substr(last + 1);
}

AppContext app_context_from_rules(std::string_view executable_name, std::string_view title, PlatformNames platform) {
  const std::string name = lowered_executable_name(executable_name);
  const std::string lowered = lowered_title(title);
  const ExecutableNameLists& names = executable_name_lists(platform);
  // Title words come first: a browser page asking for a password must not pass as an ordinary page.
  if (contains_any(lowered, password_title_words())) return AppContext::kPassword;
  if (lists(names.password, name)) return AppContext::kPassword;
  if (lists(names.messenger, name)) return AppContext::kMessenger;
  if (lists(names.mail, name)) return AppContext::kEmail;
  // A browser is settled here either way; without a web mail word it is other, and the code and
  // docs lists are not consulted.
  if (lists(names.browser, name)) {
    return contains_any(lowered, web_mail_title_words()) ? AppContext::kEmail : AppContext::kOther;
  }
  if (lists(names.code, name)) return AppContext::kCode;
  if (lists(names.docs, name)) return AppContext::kDocs;
  return AppContext::kOther;
}

AppContext app_context_with_password_field(AppContext from_rules, PasswordFieldAnswer answer) {
  // No and unknown both leave the result as it was, including a password found by the rules.
  return answer == PasswordFieldAnswer::kYes ? AppContext::kPassword : from_rules;
}

}  // namespace murmelo
