// CF_UNICODETEXT on the Windows clipboard. Windows itself keeps the data for every program once it is set, so
// nothing has to stay alive here between calls.
#include "platform/clipboard.h"

#include <windows.h>

#include <cstring>
#include <thread>

#include "base/win32/wide_text.h"

namespace murmelo::platform {
namespace {

constexpr int kOpenAttempts = 6;
constexpr auto kBetweenOpenAttempts = std::chrono::milliseconds(5);

// The clipboard is shared with every program: another one may hold it open for a moment.
class OpenedClipboard {
 public:
  OpenedClipboard() {
    for (int attempt = 1; attempt <= kOpenAttempts; ++attempt) {
      if (OpenClipboard(nullptr)) {
        open_ = true;
        return;
      }
      error_ = GetLastError();
      if (attempt < kOpenAttempts) std::this_thread::sleep_for(kBetweenOpenAttempts);
    }
  }
  ~OpenedClipboard() {
    if (open_) CloseClipboard();
  }
  OpenedClipboard(const OpenedClipboard&) = delete;
  OpenedClipboard& operator=(const OpenedClipboard&) = delete;

  bool is_open() const { return open_; }
  std::string why_not() const { return "cannot open the clipboard: " + describe_system_error(error_); }

 private:
  bool open_ = false;
  DWORD error_ = 0;
};

class GlobalText {
 public:
  explicit GlobalText(const std::wstring& text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    memory_ = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (memory_ == nullptr) return;
    void* target = GlobalLock(memory_);
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(memory_);
  }
  ~GlobalText() {
    if (memory_ != nullptr) GlobalFree(memory_);
  }
  GlobalText(const GlobalText&) = delete;
  GlobalText& operator=(const GlobalText&) = delete;

  HGLOBAL get() const { return memory_; }
  // The clipboard owns the block once SetClipboardData accepted it.
  void hand_over() { memory_ = nullptr; }

 private:
  HGLOBAL memory_ = nullptr;
};

class WindowsClipboard : public Clipboard {
 public:
  Status set_text(const std::string& text) override {
    GlobalText memory(to_wide(text));
    if (memory.get() == nullptr) return fail("out of memory for the clipboard text");
    OpenedClipboard clipboard;
    if (!clipboard.is_open()) return fail(clipboard.why_not());
    if (!EmptyClipboard()) return fail("cannot empty the clipboard: " + describe_system_error(GetLastError()));
    if (SetClipboardData(CF_UNICODETEXT, memory.get()) == nullptr)
      return fail("cannot set the clipboard text: " + describe_system_error(GetLastError()));
    memory.hand_over();
    return done();
  }

  Result<std::string> text() override {
    OpenedClipboard clipboard;
    if (!clipboard.is_open()) return fail(clipboard.why_not());
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return fail("the clipboard holds no text");
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return fail("cannot read the clipboard text: " + describe_system_error(GetLastError()));
    const auto* wide = static_cast<const wchar_t*>(GlobalLock(data));
    if (wide == nullptr) return fail("cannot read the clipboard text: " + describe_system_error(GetLastError()));
    // Bounded by the block's size: a text without its terminating NUL must not be read past its end.
    const size_t units = GlobalSize(data) / sizeof(wchar_t);
    std::wstring_view view(wide, units);
    view = view.substr(0, view.find(L'\0'));
    std::string utf8 = to_utf8(view);
    GlobalUnlock(data);
    return utf8;
  }
};

}  // namespace

std::unique_ptr<Clipboard> open_system_clipboard() { return std::make_unique<WindowsClipboard>(); }

std::unique_ptr<Clipboard> open_primary_selection() { return nullptr; }

}  // namespace murmelo::platform
