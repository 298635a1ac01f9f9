#include "core/app_context_rules.h"

#include <algorithm>
#include <string>

#include "core/unicode_text.h"

namespace murmelo {
namespace {

constexpr std::string_view kDeletedBinaryMark = " (deleted)";

bool lists(NameList names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool contains_any(std::string_view text, NameList words) {
  return std::any_of(words.begin(), words.end(),
                     [text](std::string_view word) { return text.find(word) != std::string_view::npos; });
}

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
    case AppContext::Password: return "password";
    case AppContext::Messenger: return "messenger";
    case AppContext::Email: return "email";
    case AppContext::Code: return "code";
    case AppContext::Docs: return "docs";
    case AppContext::Other: break;
  }
  return "other";
}

std::string_view executable_name_from_image_path(std::string_view image_path, PlatformNames platform) {
  if (platform == PlatformNames::Linux && image_path.ends_with(kDeletedBinaryMark)) {
    image_path.remove_suffix(kDeletedBinaryMark.size());
  }
  const std::string_view separators = platform == PlatformNames::Windows ? "\\/" : "/";
  const std::size_t last = image_path.find_last_of(separators);
  return last == std::string_view::npos ? image_path : image_path.substr(last + 1);
}

AppContext app_context_from_rules(std::string_view executable_name, std::string_view title, PlatformNames platform) {
  const std::string name = lowered_executable_name(executable_name);
  const std::string lowered = lowered_title(title);
  const ExecutableNameLists& names = executable_name_lists(platform);
  // Title words come first: a browser page asking for a password must not pass as an ordinary page.
  if (contains_any(lowered, password_title_words())) return AppContext::Password;
  if (lists(names.password, name)) return AppContext::Password;
  if (lists(names.messenger, name)) return AppContext::Messenger;
  if (lists(names.mail, name)) return AppContext::Email;
  if (lists(names.browser, name)) {
    return contains_any(lowered, web_mail_title_words()) ? AppContext::Email : AppContext::Other;
  }
  if (lists(names.code, name)) return AppContext::Code;
  if (lists(names.docs, name)) return AppContext::Docs;
  return AppContext::Other;
}

AppContext app_context_with_password_field(AppContext from_rules, PasswordFieldAnswer answer) {
  return answer == PasswordFieldAnswer::Yes ? AppContext::Password : from_rules;
}

}  // namespace murmelo
