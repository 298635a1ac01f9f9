#include "platform/paste_route.h"

#include <string>
#include <vector>

#include "platform/linux/portal_remote_desktop.h"
#include "platform/linux/wayland_clipboard.h"
#include "platform/linux/wtype_keys.h"

namespace murmelo::platform {
namespace {

// Where nothing can type into other applications the paste stops after the text is on the clipboard, with this
// reason; the page then says the text was copied.
class NoKeys final : public Keyboard {
 public:
  explicit NoKeys(std::string reason) : reason_(std::move(reason)) {}
  Result<Key> key_for(ChordKey) override { return fail(reason_); }
  std::vector<Key> held_modifiers() override { return {}; }
  Status press(Key) override { return fail(reason_); }
  Status release(Key) override { return fail(reason_); }

 private:
  std::string reason_;
};

std::shared_ptr<Clipboard> clipboard_of(ClipboardPath path) {
  if (path == ClipboardPath::kWlrootsTools) return open_wayland_clipboard();
  return open_system_clipboard();
}

PasteRoute remote_desktop_route(ClipboardPath fallback) {
  auto portal_clipboard = open_portal_clipboard();
  std::shared_ptr<Clipboard> clipboard =
      portal_clipboard ? std::move(portal_clipboard).value() : clipboard_of(fallback);
  auto keys = open_remote_desktop_keys();
  if (!keys) return {clipboard, nullptr, std::make_shared<NoKeys>("RemoteDesktop portal: " + keys.error())};
  return {clipboard, nullptr, std::move(keys).value()};
}

}  // namespace

PasteRoute open_paste_route(PastePath paste, ClipboardPath clipboard) {
  switch (paste) {
    case PastePath::kRemoteDesktopPortal: return remote_desktop_route(clipboard);
    case PastePath::kWlrootsTools: return {clipboard_of(clipboard), nullptr, open_wtype_keyboard()};
    case PastePath::kClipboardOnly:
      return {clipboard_of(clipboard), nullptr,
              std::make_shared<NoKeys>("paste: this desktop lets no program type into other applications")};
    case PastePath::kWindowSystem: break;
  }
  return {open_system_clipboard(), open_primary_selection(), open_key_injector()};
}

}  // namespace murmelo::platform
