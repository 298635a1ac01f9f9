// The paste of a Wayland desktop through its portals (GNOME, KDE): a RemoteDesktop session with the keyboard for
// the paste keystroke, and the Clipboard portal on the same session for the text. The desktop asks the user once;
// its permission is kept as a restore token (in the credential vault, replaced after every start), so later
// starts ask nothing. Once open the session stays open: a text the session offers on the clipboard (the dictation,
// and the user's own text put back after it) lives only as long as the session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/result.h"
#include "platform/clipboard.h"
#include "platform/key_injection.h"
#include "platform/linux/portal_bus.h"

namespace murmelo::platform {

inline constexpr char kRemoteDesktopInterface[] = "org.freedesktop.portal.RemoteDesktop";
inline constexpr char kClipboardInterface[] = "org.freedesktop.portal.Clipboard";

// Where the desktop's permission is remembered between runs; empty when there is none.
struct RestoreTokenStore {
  std::function<std::string()> load;
  std::function<void(const std::string& token)> save;
};

class RemoteDesktopPortal {
 public:
  RemoteDesktopPortal(std::shared_ptr<PortalBus> bus, RestoreTokenStore tokens);
  ~RemoteDesktopPortal();
  RemoteDesktopPortal(const RemoteDesktopPortal&) = delete;
  RemoteDesktopPortal& operator=(const RemoteDesktopPortal&) = delete;

  // Every call below blocks its caller; none may run on the portal thread.

  // Opens the session unless it is open, which may show the desktop's dialog. After the user declined it, fails at
  // once until ask_again().
  Status open();
  // The next open() asks the desktop again (the user changed a setting).
  void ask_again();
  Status press_key(std::uint32_t keysym, bool down);
  // The session offers `text` on the clipboard and hands it to whoever pastes.
  Status offer_text(const std::string& text);
  // The clipboard's text, whoever owns it.
  Result<std::string> clipboard_text();

 private:
  struct Conversation;
  std::shared_ptr<PortalBus> bus_;
  std::shared_ptr<Conversation> conversation_;
  std::mutex opening_;
};

// The session's clipboard and keyboard as the paste uses them. The keyboard's keys are X keysyms; which keys the
// user holds the portal does not tell, so none are waited for.
std::unique_ptr<Clipboard> portal_clipboard(std::shared_ptr<RemoteDesktopPortal> portal);
std::unique_ptr<Keyboard> portal_key_injector(std::shared_ptr<RemoteDesktopPortal> portal);

// The restore token sealed by the user's credential vault, in a file of the program's data folder.
RestoreTokenStore vault_restore_token_store();

// The program's one session with the desktop's portal, for the paste's keys and clipboard below. Fails where the
// portal lacks RemoteDesktop or Clipboard (xdg-desktop-portal before 1.18).
Result<std::shared_ptr<RemoteDesktopPortal>> session_remote_desktop();
// After a declined dialog, the program's session asks again at the next paste; nothing when no paste used it.
void ask_session_remote_desktop_again();
// Fails when the portal cannot be used; the paste then leaves the text on the clipboard.
Result<std::unique_ptr<Keyboard>> open_remote_desktop_keys();
// Fails where the portal has no Clipboard interface (xdg-desktop-portal before 1.18); the paste then uses the
// wlroots tools' clipboard where the compositor offers it, else the X11 one XWayland shares.
Result<std::unique_ptr<Clipboard>> open_portal_clipboard();

}  // namespace murmelo::platform
