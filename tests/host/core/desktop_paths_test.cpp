/*
 * Checks how the app picks its ways of hearing hotkeys, pasting and reaching the clipboard from
 * what the desktop session offers. choose_desktop_paths turns a SessionOffers into the three
 * choices plus notices about what is lacking. desktop_paths_line writes the choices as one line,
 * and the desktop_notice functions give each notice its code, area and text.
 */
#include "core/desktop_paths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace murmelo {
namespace {

// The full set for pasting with the wlroots tools and no portals; cases switch off one member at a
// time to show what depends on it.
SessionOffers sway() {
  SessionOffers offers;
  offers.wayland = true;
  offers.virtual_keyboard = offers.data_control = offers.wtype = offers.wl_clipboard = true;
  return offers;
}

// Works on its own copy and returns it, so calls can be nested to change several members, and the
// base offers stay as they were.
SessionOffers with(SessionOffers offers, bool SessionOffers::*member, bool value) {
  offers.*member = value;
  return offers;
}

TEST(DesktopPathsTest, EachSessionGetsThePathsItOffersAndHearsOfThoseItLacks) {
  struct Case {
    const char* name;
    SessionOffers offers;
    HotkeyPath hotkeys;
    PastePath paste;
    ClipboardPath clipboard;
    // Compared as a vector, so the order of the notices counts as well as their presence.
    std::vector<DesktopNotice> notices;
  };
  // Offers both portals but none of the wlroots protocols or tools. It still expects no notices,
  // because the portals already cover hotkeys and pasting.
  SessionOffers kde = with(with({}, &SessionOffers::wayland, true), &SessionOffers::global_shortcuts_portal, true);
  kde.remote_desktop_portal = true;
  const SessionOffers gnome_before_48 = with(kde, &SessionOffers::global_shortcuts_portal, false);
  const Case cases[] = {
      // An X11 session keeps its paths whatever else is around.
      {"x11", with(sway(), &SessionOffers::wayland, false), HotkeyPath::kWindowSystem, PastePath::kWindowSystem,
       ClipboardPath::kWindowSystem, {}},
      {"kde", kde, HotkeyPath::kGlobalShortcutsPortal, PastePath::kRemoteDesktopPortal, ClipboardPath::kWindowSystem,
       {}},
      {"gnome before 48", gnome_before_48, HotkeyPath::kCommandLine, PastePath::kRemoteDesktopPortal,
       ClipboardPath::kWindowSystem, {DesktopNotice::kNoGlobalShortcuts}},
      {"sway", sway(), HotkeyPath::kCommandLine, PastePath::kWlrootsTools, ClipboardPath::kWlrootsTools,
       {DesktopNotice::kNoGlobalShortcuts}},
      {"sway without wtype", with(sway(), &SessionOffers::wtype, false), HotkeyPath::kCommandLine,
       PastePath::kClipboardOnly, ClipboardPath::kWlrootsTools,
       {DesktopNotice::kNoGlobalShortcuts, DesktopNotice::kNoWtype}},
      {"sway without wl-clipboard", with(sway(), &SessionOffers::wl_clipboard, false), HotkeyPath::kCommandLine,
       PastePath::kClipboardOnly, ClipboardPath::kWindowSystem,
       {DesktopNotice::kNoGlobalShortcuts, DesktopNotice::kNoWlClipboard}},
      // The compositor's lack is told before the tools one could install, and only once.
      {"no compositor protocols nor tools", with(with({}, &SessionOffers::wayland, true), &SessionOffers::wtype, false),
       HotkeyPath::kCommandLine, PastePath::kClipboardOnly, ClipboardPath::kWindowSystem,
       {DesktopNotice::kNoGlobalShortcuts, DesktopNotice::kNoVirtualKeyboard}},
      {"a compositor without data-control", with(sway(), &SessionOffers::data_control, false),
       HotkeyPath::kCommandLine, PastePath::kClipboardOnly, ClipboardPath::kWindowSystem,
       {DesktopNotice::kNoGlobalShortcuts, DesktopNotice::kNoDataControl}},
      {"the portals win over the tools", with(with(sway(), &SessionOffers::remote_desktop_portal, true),
                                              &SessionOffers::global_shortcuts_portal, true),
       HotkeyPath::kGlobalShortcutsPortal, PastePath::kRemoteDesktopPortal, ClipboardPath::kWlrootsTools, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pasting through the tools needs all four wlroots members, and losing one leaves the text on
    // the clipboard. The clipboard is chosen separately: without wtype it still goes through
    // wl-copy, while without data-control or wl-clipboard it falls back to the window system. A
    // session that lacks everything gets one paste notice, about the virtual keyboard, not four.
    const DesktopPaths paths = choose_desktop_paths(c.offers);
    EXPECT_EQ(paths.hotkeys, c.hotkeys);
    EXPECT_EQ(paths.paste, c.paste);
    EXPECT_EQ(paths.clipboard, c.clipboard);
    EXPECT_EQ(paths.notices, c.notices);
  }
}

TEST(DesktopPathsTest, TheChoiceIsOneLine) {
  // Default offers are not Wayland, so this is the X11 choice.
  EXPECT_EQ(desktop_paths_line("x11", choose_desktop_paths({})),
            "x11 session: hotkeys from the window system's key grab, paste through the window system's synthetic keys");
  EXPECT_EQ(desktop_paths_line("wayland", choose_desktop_paths(sway())),
            "wayland session: hotkeys from the compositor's bindings of `murmelo --dictate`, paste through wtype and "
            "wl-copy");
  // The clipboard is named on its own here because the paste part no longer mentions wl-copy; in
  // the line above it does.
  EXPECT_EQ(desktop_paths_line("wayland", choose_desktop_paths(with(sway(), &SessionOffers::wtype, false))),
            "wayland session: hotkeys from the compositor's bindings of `murmelo --dictate`, paste through none (the "
            "text stays on the clipboard), clipboard through wl-copy");
}

TEST(DesktopPathsTest, EveryNoticeHasANameOfItsOwnItsAreaAndAnAdvice) {
  std::set<std::string_view> codes;
  // The list is written out by hand, so a new notice is checked only once it is added here.
  for (DesktopNotice notice : {DesktopNotice::kNoGlobalShortcuts, DesktopNotice::kNoVirtualKeyboard,
                               DesktopNotice::kNoDataControl, DesktopNotice::kNoWtype, DesktopNotice::kNoWlClipboard}) {
    SCOPED_TRACE(std::string(desktop_notice_code(notice)));
    // insert reports false for a code already in the set, which catches two notices sharing one.
    // The set keeps views, so the codes must outlive the loop's turn.
    EXPECT_TRUE(codes.insert(desktop_notice_code(notice)).second);
    const std::string text = desktop_notice_text(notice);
    // The hotkey notice has to name the command to bind instead; the others concern pasting and
    // have to say where the text went.
    if (notice == DesktopNotice::kNoGlobalShortcuts) {
      EXPECT_EQ(desktop_notice_area(notice), "[hotkey]");
      EXPECT_NE(text.find("murmelo --dictate press"), std::string::npos);
    } else {
      EXPECT_EQ(desktop_notice_area(notice), "[paste]");
      EXPECT_NE(text.find("left on the clipboard"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace murmelo
