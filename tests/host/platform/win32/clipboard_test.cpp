#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "base/win32/wide_text.h"
#include "services/paste.h"
#include "win32_test_support.h"

namespace murmelo::platform {
namespace {

using testing::HelperProcess;
using testing::helper_program;

void clear_clipboard() {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

// Another program takes the clipboard and leaves `text` there.
void another_program_copies(const std::wstring& text) {
  HelperProcess writer(helper_program("clipboard_writer"), {text});
  ASSERT_TRUE(writer.started());
  EXPECT_EQ(writer.wait_for_exit(), 0u);
}

TEST(Win32Clipboard, SetTextIsReadBackAndSeenByAnotherProgram) {
  auto clipboard = open_system_clipboard();
  for (const std::string text : {"plain", "Привет, мир — ünïcode 😀", "two\r\nlines", ""}) {
    ASSERT_TRUE(clipboard->set_text(text)) << text;
    auto read = clipboard->text();
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), text);
  }
  another_program_copies(L"from elsewhere ä");
  EXPECT_EQ(clipboard->text().value(), "from elsewhere ä");
}

TEST(Win32Clipboard, NoTextIsAnErrorAndANulCutsTheText) {
  auto clipboard = open_system_clipboard();
  clear_clipboard();
  auto empty = clipboard->text();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "the clipboard holds no text");

  ASSERT_TRUE(clipboard->set_text(std::string("before\0after", 12)));
  EXPECT_EQ(clipboard->text().value(), "before");
}

TEST(Win32Clipboard, AClipboardHeldByAnotherProgramFailsAfterTheOpeningTries) {
  auto clipboard = open_system_clipboard();
  {
    HelperProcess holder(helper_program("clipboard_writer"), {L"held elsewhere", L"hold"});
    ASSERT_EQ(holder.read_line(), "holding");
    auto set = clipboard->set_text("blocked");
    ASSERT_FALSE(set);
    EXPECT_TRUE(set.error().starts_with("cannot open the clipboard: ")) << set.error();
    EXPECT_FALSE(clipboard->text());
  }
  ASSERT_TRUE(clipboard->set_text("free again"));
  EXPECT_EQ(clipboard->text().value(), "free again");
}

// The marks clipboard history, the cloud clipboard and monitors read, and their values; nothing for a DWORD-less one.
std::map<std::wstring, std::optional<DWORD>> passing_marks() {
  std::map<std::wstring, std::optional<DWORD>> marks;
  if (!OpenClipboard(nullptr)) return marks;
  for (const wchar_t* name : {L"ExcludeClipboardContentFromMonitorProcessing", L"CanIncludeInClipboardHistory",
                              L"CanUploadToCloudClipboard"}) {
    const UINT format = RegisterClipboardFormatW(name);
    if (!IsClipboardFormatAvailable(format)) continue;
    HANDLE data = GetClipboardData(format);
    const auto* value = data != nullptr ? static_cast<const DWORD*>(GlobalLock(data)) : nullptr;
    marks[name] = value != nullptr && GlobalSize(data) >= sizeof(DWORD) ? std::optional<DWORD>(*value) : std::nullopt;
    if (value != nullptr) GlobalUnlock(data);
  }
  CloseClipboard();
  return marks;
}

TEST(Win32Clipboard, APassingTextIsMarkedForHistoryAndMonitorsToLeaveOut) {
  auto clipboard = open_system_clipboard();
  ASSERT_TRUE(clipboard->set_passing_text("dictated"));
  EXPECT_EQ(clipboard->text().value(), "dictated");
  EXPECT_EQ(passing_marks(), (std::map<std::wstring, std::optional<DWORD>>{
                                 {L"CanIncludeInClipboardHistory", 0u},
                                 {L"CanUploadToCloudClipboard", 0u},
                                 {L"ExcludeClipboardContentFromMonitorProcessing", 0u}}));

  // The user's own text, put back by the restore, is theirs to keep in the history.
  ASSERT_TRUE(clipboard->set_text("user's own"));
  EXPECT_TRUE(passing_marks().empty());
}

// The restore after a paste, with the "1.2 s later" moment standing for whatever happens meanwhile.
struct RestoreCase {
  const char* name;
  const wchar_t* copied_meanwhile;  // nullptr: nobody touches the clipboard
  const char* expected;
};

class Win32ClipboardRestore : public ::testing::TestWithParam<RestoreCase> {};

TEST_P(Win32ClipboardRestore, PutsTheSavedTextBackOnlyOverThePastedOne) {
  std::shared_ptr<Clipboard> clipboard = open_system_clipboard();
  ASSERT_TRUE(clipboard->set_text("dictated text"));
  const RestoreCase& c = GetParam();
  services::restore_clipboard(*clipboard, [&](std::chrono::milliseconds) {
    if (c.copied_meanwhile != nullptr) another_program_copies(c.copied_meanwhile);
  }, "dictated text", "user's own text");
  EXPECT_EQ(clipboard->text().value(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32ClipboardRestore,
                         ::testing::Values(RestoreCase{"Untouched", nullptr, "user's own text"},
                                           RestoreCase{"AnotherProgramCopied", L"copied by the user",
                                                       "copied by the user"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace murmelo::platform
