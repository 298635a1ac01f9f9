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

// A movable memory block holding a copy of `bytes`, as SetClipboardData takes data.
class GlobalBlock {
 public:
  GlobalBlock(const void* bytes, size_t size) {
    memory_ = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory_ == nullptr) return;
    void* target = GlobalLock(memory_);
    std::memcpy(target, bytes, size);
    GlobalUnlock(memory_);
  }
  ~GlobalBlock() {
    if (memory_ != nullptr) GlobalFree(memory_);
  }
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;

  HGLOBAL get() const { return memory_; }
  // The clipboard owns the block once SetClipboardData accepted it.
  void hand_over() { memory_ = nullptr; }

 private:
  HGLOBAL memory_ = nullptr;
};

// The registered formats that Windows' clipboard history, its cloud clipboard and clipboard monitors read as "leave
// this out", each with the value that says so.
constexpr const wchar_t* kPassingFormats[] = {L"ExcludeClipboardContentFromMonitorProcessing",
                                              L"CanIncludeInClipboardHistory", L"CanUploadToCloudClipboard"};

Status put_format(UINT format, const void* bytes, size_t size) {
  GlobalBlock memory(bytes, size);
  if (memory.get() == nullptr) return fail("out of memory");
  if (SetClipboardData(format, memory.get()) == nullptr) return fail(describe_system_error(GetLastError()));
  memory.hand_over();
  return done();
}

class WindowsClipboard : public Clipboard {
 public:
  Status set_text(const std::string& text) override { return set(text, false); }
  Status set_passing_text(const std::string& text) override { return set(text, true); }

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

 private:
  Status set(const std::string& text, bool passing) {
    const std::wstring wide = to_wide(text);
    OpenedClipboard clipboard;
    if (!clipboard.is_open()) return fail(clipboard.why_not());
    if (!EmptyClipboard()) return fail("cannot empty the clipboard: " + describe_system_error(GetLastError()));
    if (auto put = put_format(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t)); !put)
      return fail("cannot set the clipboard text: " + put.error());
    if (!passing) return done();
    const DWORD no = 0;
    for (const wchar_t* name : kPassingFormats) {
      // The text is there already: a mark that cannot be added leaves a paste that works, only remembered.
      (void)put_format(RegisterClipboardFormatW(name), &no, sizeof no);
    }
    return done();
  }
};

}  // namespace

std::unique_ptr<Clipboard> open_system_clipboard() { return std::make_unique<WindowsClipboard>(); }

std::unique_ptr<Clipboard> open_primary_selection() { return nullptr; }

}  // namespace murmelo::platform
