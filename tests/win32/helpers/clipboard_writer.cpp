// Another program that takes the clipboard: puts its first argument there as text and exits (0 on success).
// With "hold" as its second argument it keeps the clipboard open, says "holding" on its standard output, and
// lets go only when its standard input closes.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const size_t bytes = (std::wcslen(argv[1]) + 1) * sizeof(wchar_t);
  // An owner window of its own: Wine lets a second opener without a window in while the holder has none either.
  HWND owner = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  for (int attempt = 0; !OpenClipboard(owner); ++attempt) {
    if (attempt == 100) return 3;
    Sleep(10);
  }
  EmptyClipboard();
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  std::memcpy(GlobalLock(memory), argv[1], bytes);
  GlobalUnlock(memory);
  const bool set = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  if (argc > 2 && std::wcscmp(argv[2], L"hold") == 0) {
    std::printf("holding\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
  }
  CloseClipboard();
  return set ? 0 : 4;
}
