// Which way the hotkeys come in and the dictated text goes out, chosen once at start-up from what the desktop
// session offers. An X11 (or Windows) session keeps the window system's own key grab and synthetic keys. A Wayland
// session, where the capsule runs through XWayland and sees only X11 windows, takes the desktop portals where the
// session bus has them, else the compositor's key bindings running `murmelo --dictate` and the wlroots clipboard
// and virtual-keyboard tools, else leaves the dictation on the clipboard. Every path that is missing is told once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murmelo {

// What the session offers, as probed at start-up.
struct SessionOffers {
  bool wayland = false;
  // Interfaces of org.freedesktop.portal.Desktop on the session bus.
  bool global_shortcuts_portal = false;
  bool remote_desktop_portal = false;  // with the Clipboard portal beside it (xdg-desktop-portal 1.18 and later)
  // Globals the Wayland compositor announces: zwp_virtual_keyboard_manager_v1, zwlr_data_control_manager_v1.
  bool virtual_keyboard = false;
  bool data_control = false;
  // Programs on the search path: wtype; wl-copy and wl-paste (wl-clipboard).
  bool wtype = false;
  bool wl_clipboard = false;
};

enum class HotkeyPath {
  kWindowSystem,           // the window system grabs the combination (X11 XGrabKey, Windows RegisterHotKey)
  kGlobalShortcutsPortal,  // org.freedesktop.portal.GlobalShortcuts: Activated / Deactivated
  kCommandLine,            // the compositor's bindings run `murmelo --dictate press|release|toggle`
};

enum class PastePath {
  kWindowSystem,         // the window system's clipboard and synthetic keys (X11 XTest, Windows SendInput)
  kRemoteDesktopPortal,  // org.freedesktop.portal.RemoteDesktop keysyms and the Clipboard portal
  kWlrootsTools,         // wl-copy / wl-paste (data-control) and wtype (virtual keyboard)
  kClipboardOnly,        // no way to type into other applications: the text stays on the clipboard
};

// The clipboard the dictation and the clipboard commands use where the paste path does not bring its own.
enum class ClipboardPath {
  kWindowSystem,  // X11 selections (shared with Wayland applications by XWayland), or the Windows clipboard
  kWlrootsTools,  // wl-copy / wl-paste
};

// A path the user would want that the session lacks; each is logged once and shown once as a toast.
enum class DesktopNotice { kNoGlobalShortcuts, kNoVirtualKeyboard, kNoDataControl, kNoWtype, kNoWlClipboard };

struct DesktopPaths {
  HotkeyPath hotkeys = HotkeyPath::kWindowSystem;
  PastePath paste = PastePath::kWindowSystem;
  ClipboardPath clipboard = ClipboardPath::kWindowSystem;
  std::vector<DesktopNotice> notices;
};

DesktopPaths choose_desktop_paths(const SessionOffers& offers);

// The one "[desktop]" log line of the choice, after the session's name ("x11", "wayland", "windows").
std::string desktop_paths_line(std::string_view session, const DesktopPaths& paths);

// The notice's name as the page knows it ("no-global-shortcuts", ...), and its log line with the area tag first.
std::string_view desktop_notice_code(DesktopNotice notice);
std::string_view desktop_notice_area(DesktopNotice notice);
std::string desktop_notice_text(DesktopNotice notice);

}  // namespace murmelo
