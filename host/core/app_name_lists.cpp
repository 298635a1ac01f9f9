#include "core/app_name_lists.h"

#include <array>

namespace murmelo {
namespace {

constexpr std::array<std::string_view, 5> kPasswordTitleWords{"password", "пароль", "passphrase", "кодовое слово",
                                                              "пин-код"};

constexpr std::array<std::string_view, 6> kWebMailTitleWords{"gmail", "mail", "почта", "inbox", "outlook.live.com",
                                                             "mail.yandex.ru/mail"};

namespace windows {

constexpr std::array<std::string_view, 8> kPassword{"keepass.exe",  "keepassxc.exe", "1password.exe",
                                                    "bitwarden.exe", "dashlane.exe",  "lastpass.exe",
                                                    "logonui.exe",   "credentialuibroker.exe"};
constexpr std::array<std::string_view, 9> kMessenger{"telegram.exe", "discord.exe", "slack.exe",
                                                     "whatsapp.exe", "viber.exe",   "skype.exe",
                                                     "teams.exe",    "mattermost.exe", "signal.exe"};
constexpr std::array<std::string_view, 3> kMail{"outlook.exe", "thunderbird.exe", "mailspring.exe"};
constexpr std::array<std::string_view, 6> kBrowser{"chrome.exe", "firefox.exe", "msedge.exe",
                                                   "opera.exe",  "brave.exe",   "vivaldi.exe"};
constexpr std::array<std::string_view, 20> kCode{
    "code.exe",     "cursor.exe",    "idea64.exe",       "pycharm64.exe", "webstorm64.exe",
    "clion64.exe",  "rider64.exe",   "goland64.exe",     "sublime_text.exe", "notepad++.exe",
    "atom.exe",     "zed.exe",       "windowsterminal.exe", "cmd.exe",    "powershell.exe",
    "pwsh.exe",     "wt.exe",        "alacritty.exe",    "wezterm.exe",   "mintty.exe"};
constexpr std::array<std::string_view, 9> kDocs{"winword.exe",  "excel.exe",  "onenote.exe",
                                                "notion.exe",   "obsidian.exe", "typora.exe",
                                                "marktext.exe", "logseq.exe", "roam.exe"};

}  // namespace windows

// The file name of the running binary as /proc/PID/exe shows it: the real file behind launcher scripts and
// symlinks (LibreOffice runs as soffice.bin, GNOME Terminal's windows belong to gnome-terminal-server). Programs
// that run inside an interpreter (Python, Mono) cannot be told apart this way and are left out. A Flatpak
// application goes by its application id instead, lower-cased.
namespace linux_desktop {

constexpr std::array<std::string_view, 28> kPassword{
    "keepassxc", "1password", "bitwarden", "enpass", "seahorse", "kwalletmanager5",
    // the system's password prompts: keyring, GnuPG, polkit, SSH and su dialogs
    "gcr-prompter", "pinentry-gnome3", "pinentry-gtk-2", "pinentry-qt", "pinentry-qt5", "pinentry-fltk",
    "polkit-gnome-authentication-agent-1", "polkit-kde-authentication-agent-1",
    "polkit-mate-authentication-agent-1", "lxpolkit", "lxqt-policykit-agent", "xfce-polkit", "ssh-askpass",
    "x11-ssh-askpass", "ksshaskpass", "gnome-ssh-askpass", "kdesu", "kdesudo",
    // Flatpak application ids
    "org.keepassxc.keepassxc", "com.bitwarden.desktop", "com.1password.1password", "org.gnome.seahorse.application"};
constexpr std::array<std::string_view, 24> kMessenger{
    "telegram-desktop", "telegram",  "discord",         "slack",        "whatsapp-for-linux", "wasistlos",
    "viber",            "skypeforlinux", "teams",       "teams-for-linux", "mattermost-desktop",
    "signal-desktop",   "element-desktop", "pidgin",    "hexchat",      "zulip",
    // Flatpak application ids
    "org.telegram.desktop", "com.discordapp.discord", "com.slack.slack", "org.signal.signal", "im.riot.riot", "com.viber.viber", "org.mattermost.desktop", "com.github.ismaelmartinez.teams_for_linux"};
constexpr std::array<std::string_view, 14> kMail{"thunderbird", "thunderbird-bin", "betterbird", "evolution",
                                                 "geary",       "kmail",           "mailspring", "claws-mail",
                                                 "sylpheed",    "balsa",
    // Flatpak application ids
    "org.mozilla.thunderbird", "org.gnome.evolution", "org.gnome.geary", "com.getmailspring.mailspring"};
constexpr std::array<std::string_view, 20> kBrowser{"firefox", "firefox-esr", "firefox-bin", "librewolf",
                                                    "chromium", "chrome",     "msedge",      "opera",
                                                    "brave",    "vivaldi-bin", "epiphany",   "falkon",
    // Flatpak application ids
    "org.mozilla.firefox", "org.chromium.chromium", "com.google.chrome", "com.brave.browser", "com.vivaldi.vivaldi", "com.microsoft.edge", "org.gnome.epiphany", "io.gitlab.librewolf-community"};
constexpr std::array<std::string_view, 45> kCode{
    "code", "code-oss", "codium", "cursor", "idea", "pycharm", "webstorm", "clion", "rider", "goland",
    "sublime_text", "atom", "zed", "zed-editor", "kate", "geany", "vim.gtk3", "emacs", "emacs-gtk",
    // terminals
    "gnome-terminal-server", "kgx", "ptyxis", "konsole", "xterm", "xfce4-terminal", "mate-terminal", "lxterminal",
    "qterminal", "tilix", "terminology", "kitty", "alacritty", "wezterm-gui", "urxvt", "foot", "st", "sakura",
    // Flatpak application ids
    "com.visualstudio.code", "com.vscodium.codium", "dev.zed.zed", "com.sublimetext.three", "org.gnome.console", "com.raggesilver.blackbox", "app.devsuite.ptyxis", "org.kde.konsole"};
constexpr std::array<std::string_view, 19> kDocs{"soffice.bin", "obsidian",    "typora",   "marktext", "logseq",
                                                 "notion-app",  "joplin",      "abiword",  "gnumeric", "desktopeditors",
                                                 "wps",         "xournalpp",   "calligrawords",
    // Flatpak application ids
    "org.libreoffice.libreoffice", "md.obsidian.obsidian", "net.cozic.joplin_desktop", "com.logseq.logseq", "com.github.xournalpp.xournalpp", "org.onlyoffice.desktopeditors"};

// Terminals by executable and WM_CLASS. Ctrl+Shift+V: VTE terminals (GNOME Terminal, Console, Ptyxis, lxterminal,
// xfce4-terminal, MATE Terminal, Tilix, Terminator, Guake, Tilda, Sakura, ROXTerm), Konsole, kitty, Alacritty,
// WezTerm, foot, st, QTerminal and Terminology. Shift+Insert from PRIMARY: xterm and the rxvt family.
constexpr std::array<std::string_view, 37> kCtrlShiftVTerminals{
    "gnome-terminal-server", "gnome-terminal", "kgx", "org.gnome.console", "ptyxis", "app.devsuite.ptyxis",
    "lxterminal", "xfce4-terminal", "mate-terminal", "tilix", "com.gexperts.tilix", "terminator", "guake", "tilda",
    "sakura", "roxterm", "konsole", "org.kde.konsole", "kitty", "alacritty", "org.alacritty", "wezterm",
    "wezterm-gui", "org.wezfurlong.wezterm", "foot", "footclient", "st", "st-256color", "qterminal", "terminology",
    "deepin-terminal", "cool-retro-term", "com.raggesilver.blackbox", "blackbox", "terminix", "io.elementary.terminal", "pantheon-terminal"};
constexpr std::array<std::string_view, 11> kShiftInsertTerminals{
    "xterm", "uxterm", "koi8rxterm", "lxterm", "urxvt", "rxvt", "rxvt-unicode", "urxvtd", "aterm", "eterm", "mlterm"};

}  // namespace linux_desktop

constexpr ExecutableNameLists kWindowsLists{windows::kPassword, windows::kMessenger, windows::kMail,
                                            windows::kBrowser,  windows::kCode,      windows::kDocs};
constexpr ExecutableNameLists kLinuxLists{linux_desktop::kPassword, linux_desktop::kMessenger,
                                          linux_desktop::kMail,     linux_desktop::kBrowser,
                                          linux_desktop::kCode,     linux_desktop::kDocs};

constexpr TerminalNameLists kLinuxTerminals{linux_desktop::kCtrlShiftVTerminals,
                                           linux_desktop::kShiftInsertTerminals};
// Windows consoles and terminals paste on Ctrl+V.
constexpr TerminalNameLists kWindowsTerminals{};

}  // namespace

const ExecutableNameLists& executable_name_lists(PlatformNames platform) {
  return platform == PlatformNames::kWindows ? kWindowsLists : kLinuxLists;
}

const TerminalNameLists& terminal_name_lists(PlatformNames platform) {
  return platform == PlatformNames::kWindows ? kWindowsTerminals : kLinuxTerminals;
}

NameList password_title_words() { return kPasswordTitleWords; }
NameList web_mail_title_words() { return kWebMailTitleWords; }

}  // namespace murmelo
