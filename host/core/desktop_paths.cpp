/*
 * Turns the probed offers into one set of paths and words that choice for the log and the user.
 * The choice starts from the window system's defaults and changes them only for a Wayland session,
 * where hotkeys and paste are decided independently. Each of the two adds at most one notice, the
 * hotkey one first. The remaining functions only map the chosen values to text.
 */
#include "core/desktop_paths.h"

#include <utility>

namespace murmelo {
namespace {

// The window system's case leaves the switch for the return below, so a value outside the enum
// gets a text as well.
std::string_view hotkey_path_text(HotkeyPath path) {
  switch (path) {
    case HotkeyPath::kGlobalShortcutsPortal: return "the GlobalShortcuts portal";
    case HotkeyPath::kCommandLine: return "the compositor's bindings of `murmelo --dictate`";
    case HotkeyPath::kWindowSystem: break;
  }
  return "the window system's key grab";
}

std::string_view paste_path_text(PastePath path) {
  switch (path) {
    case PastePath::kRemoteDesktopPortal: return "the RemoteDesktop and Clipboard portals";
    case PastePath::kWlrootsTools: return "wtype and wl-copy";
    case PastePath::kClipboardOnly: return "none (the text stays on the clipboard)";
    case PastePath::kWindowSystem: break;
  }
  return "the window system's synthetic keys";
}

// Without a portal the wlroots tools paste, when the compositor speaks their protocols and they are installed; the
// first thing missing is what the user hears about, the compositor's part before the tools one could install.
void choose_without_portal(const SessionOffers& offers, DesktopPaths& paths) {
  // Settled before the paste path and apart from it: when only wtype is missing, paste falls back
  // to kClipboardOnly but the clipboard still uses the wlroots tools.
  if (offers.data_control && offers.wl_clipboard) paths.clipboard = ClipboardPath::kWlrootsTools;
  // The order is the priority of the notices: with data control and wtype both missing, only
  // kNoDataControl is added.
  const std::pair<bool, DesktopNotice> needs[] = {{offers.virtual_keyboard, DesktopNotice::kNoVirtualKeyboard},
                                                  {offers.data_control, DesktopNotice::kNoDataControl},
                                                  {offers.wtype, DesktopNotice::kNoWtype},
                                                  {offers.wl_clipboard, DesktopNotice::kNoWlClipboard}};
  for (const auto& [offered, missing] : needs) {
    if (!offered) {
      paths.paste = PastePath::kClipboardOnly;
      paths.notices.push_back(missing);
      return;
    }
  }
  // Reached only when all four needs are met, so the clipboard path is already kWlrootsTools here.
  paths.paste = PastePath::kWlrootsTools;
}

}  // namespace

DesktopPaths choose_desktop_paths(const SessionOffers& offers) {
  DesktopPaths paths;
  // Outside Wayland the other offers are not looked at: the defaults stand and there are no
  // notices.
  if (!offers.wayland) return paths;
  if (offers.global_shortcuts_portal) {
    paths.hotkeys = HotkeyPath::kGlobalShortcutsPortal;
  } else {
    paths.hotkeys = HotkeyPath::kCommandLine;
    paths.notices.push_back(DesktopNotice::kNoGlobalShortcuts);
  }
  if (offers.remote_desktop_portal) {
    paths.paste = PastePath::kRemoteDesktopPortal;
    // The portal's paste does not depend on these tools, so their absence adds no notice and
    // leaves the clipboard with the window system.
    if (offers.data_control && offers.wl_clipboard) paths.clipboard = ClipboardPath::kWlrootsTools;
  } else {
    choose_without_portal(offers, paths);
  }
  return paths;
}

std::string desktop_paths_line(std::string_view session, const DesktopPaths& paths) {
  std::string line = std::string(session) + " session: hotkeys from " + std::string(hotkey_path_text(paths.hotkeys)) +
                     ", paste through " + std::string(paste_path_text(paths.paste));
  // The text for kWlrootsTools already names wl-copy, so the clipboard is mentioned only beside
  // another paste path, such as the portal or kClipboardOnly.
  if (paths.clipboard == ClipboardPath::kWlrootsTools && paths.paste != PastePath::kWlrootsTools) {
    line += ", clipboard through wl-copy";
  }
  return line;
}

std::string_view desktop_notice_code(DesktopNotice notice) {
  switch (notice) {
    case DesktopNotice::kNoVirtualKeyboard: return "no-virtual-keyboard";
    case DesktopNotice::kNoDataControl: return "no-data-control";
    case DesktopNotice::kNoWtype: return "no-wtype";
    case DesktopNotice::kNoWlClipboard: return "no-wl-clipboard";
    case DesktopNotice::kNoGlobalShortcuts: break;
  }
  return "no-global-shortcuts";
}

std::string_view desktop_notice_area(DesktopNotice notice) {
  return notice == DesktopNotice::kNoGlobalShortcuts ? "[hotkey]" : "[paste]";
}

std::string desktop_notice_text(DesktopNotice notice) {
  // Shared by the four paste notices; the hotkey notice at the end does without it, since it is
  // about bindings and not about pasting.
  const std::string left = "dictations are left on the clipboard to paste by hand";
  switch (notice) {
    // Names the portals too, because this notice arises only after the RemoteDesktop portal was
    // found missing.
    case DesktopNotice::kNoVirtualKeyboard:
      return "the desktop offers no RemoteDesktop and Clipboard portals and no virtual-keyboard protocol: " + left;
    case DesktopNotice::kNoDataControl: return "the compositor offers no data-control protocol for wl-copy: " + left;
    case DesktopNotice::kNoWtype: return "wtype is not installed: " + left + " (install wtype to have them pasted)";
    case DesktopNotice::kNoWlClipboard:
      return "wl-clipboard (wl-copy, wl-paste) is not installed: " + left +
             " (install wl-clipboard to have them pasted)";
    case DesktopNotice::kNoGlobalShortcuts: break;
  }
  return "the desktop offers no global shortcuts (no GlobalShortcuts portal): bind `murmelo --dictate press` and "
         "`murmelo --dictate release` to the hotkey in the desktop's keyboard settings (README, \"Linux desktops\")";
}

}  // namespace murmelo
