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
// that run inside an interpreter (Python, Mono) cannot be told apart this way and are left out.
namespace linux_desktop {

constexpr std::array<std::string_view, 24> kPassword{
    "keepassxc", "1password", "bitwarden", "enpass", "seahorse", "kwalletmanager5",
    // the system's password prompts: keyring, GnuPG, polkit, SSH and su dialogs
    "gcr-prompter", "pinentry-gnome3", "pinentry-gtk-2", "pinentry-qt", "pinentry-qt5", "pinentry-fltk",
    "polkit-gnome-authentication-agent-1", "polkit-kde-authentication-agent-1",
    "polkit-mate-authentication-agent-1", "lxpolkit", "lxqt-policykit-agent", "xfce-polkit", "ssh-askpass",
    "x11-ssh-askpass", "ksshaskpass", "gnome-ssh-askpass", "kdesu", "kdesudo"};
constexpr std::array<std::string_view, 16> kMessenger{
    "telegram-desktop", "telegram",  "discord",         "slack",        "whatsapp-for-linux", "wasistlos",
    "viber",            "skypeforlinux", "teams",       "teams-for-linux", "mattermost-desktop",
    "signal-desktop",   "element-desktop", "pidgin",    "hexchat",      "zulip"};
constexpr std::array<std::string_view, 10> kMail{"thunderbird", "thunderbird-bin", "betterbird", "evolution",
                                                 "geary",       "kmail",           "mailspring", "claws-mail",
                                                 "sylpheed",    "balsa"};
constexpr std::array<std::string_view, 12> kBrowser{"firefox", "firefox-esr", "firefox-bin", "librewolf",
                                                    "chromium", "chrome",     "msedge",      "opera",
                                                    "brave",    "vivaldi-bin", "epiphany",   "falkon"};
constexpr std::array<std::string_view, 37> kCode{
    "code", "code-oss", "codium", "cursor", "idea", "pycharm", "webstorm", "clion", "rider", "goland",
    "sublime_text", "atom", "zed", "zed-editor", "kate", "geany", "vim.gtk3", "emacs", "emacs-gtk",
    // terminals
    "gnome-terminal-server", "kgx", "ptyxis", "konsole", "xterm", "xfce4-terminal", "mate-terminal", "lxterminal",
    "qterminal", "tilix", "terminology", "kitty", "alacritty", "wezterm-gui", "urxvt", "foot", "st", "sakura"};
constexpr std::array<std::string_view, 13> kDocs{"soffice.bin", "obsidian",    "typora",   "marktext", "logseq",
                                                 "notion-app",  "joplin",      "abiword",  "gnumeric", "desktopeditors",
                                                 "wps",         "xournalpp",   "calligrawords"};

}  // namespace linux_desktop

constexpr ExecutableNameLists kWindowsLists{windows::kPassword, windows::kMessenger, windows::kMail,
                                            windows::kBrowser,  windows::kCode,      windows::kDocs};
constexpr ExecutableNameLists kLinuxLists{linux_desktop::kPassword, linux_desktop::kMessenger,
                                          linux_desktop::kMail,     linux_desktop::kBrowser,
                                          linux_desktop::kCode,     linux_desktop::kDocs};

}  // namespace

const ExecutableNameLists& executable_name_lists(PlatformNames platform) {
  return platform == PlatformNames::kWindows ? kWindowsLists : kLinuxLists;
}

NameList password_title_words() { return kPasswordTitleWords; }
NameList web_mail_title_words() { return kWebMailTitleWords; }

}  // namespace murmelo
