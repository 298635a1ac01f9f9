#include "core/app_name_lists.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/unicode_text.h"

namespace murmelo {
namespace {

bool is_lower_case(std::string_view text) { return encode_utf8(to_lower_unicode(decode_utf8_lossy(text))) == text; }

// Names are compared after lower-casing and the first list that holds a name wins, so an entry with a capital
// would never match and an entry in two lists would silently lose one of its kinds.
TEST(AppNameLists, EveryNameIsLowerCaseAndInOneListOnly) {
  for (PlatformNames platform : {PlatformNames::kWindows, PlatformNames::kLinux}) {
    const ExecutableNameLists& lists = executable_name_lists(platform);
    std::map<std::string_view, int> seen;
    for (NameList list : {lists.password, lists.messenger, lists.mail, lists.browser, lists.code, lists.docs}) {
      for (std::string_view name : list) {
        SCOPED_TRACE(std::string(name));
        EXPECT_TRUE(is_lower_case(name));
        EXPECT_EQ(name.ends_with(".exe"), platform == PlatformNames::kWindows);
        EXPECT_EQ(++seen[name], 1);
      }
    }
  }
  for (NameList words : {password_title_words(), web_mail_title_words()}) {
    for (std::string_view word : words) EXPECT_TRUE(is_lower_case(word)) << word;
  }
}

// A terminal in both lists, or with a capital, would get the wrong keystroke or none.
TEST(AppNameLists, TerminalNamesAreLowerCaseAndInOneListOnly) {
  const TerminalNameLists& terminals = terminal_name_lists(PlatformNames::kLinux);
  std::map<std::string_view, int> seen;
  for (NameList list : {terminals.ctrl_shift_v, terminals.shift_insert}) {
    for (std::string_view name : list) {
      EXPECT_TRUE(is_lower_case(name)) << name;
      EXPECT_EQ(++seen[name], 1) << name;
    }
  }
  EXPECT_TRUE(terminal_name_lists(PlatformNames::kWindows).ctrl_shift_v.empty());
}

}  // namespace
}  // namespace murmelo
