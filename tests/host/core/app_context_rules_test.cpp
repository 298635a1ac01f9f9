#include "core/app_context_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace murmelo {
namespace {

struct RuleCase {
  const char* name;
  std::string executable;
  std::string title;
  const char* context;
};

void expect_contexts(PlatformNames platform, std::initializer_list<RuleCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(app_context_text(app_context_from_rules(c.executable, c.title, platform)), c.context);
  }
}

std::string repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(AppContextRules, WindowsExecutablesAndTitles) {
  expect_contexts(PlatformNames::kWindows, {
      {"web mail in a browser", "chrome.exe", "Inbox (3) - Mail - Google Chrome", "email"},
      {"any other page in a browser", "chrome.exe", "GitHub - murmelo - Google Chrome", "other"},
      {"Russian web mail", "firefox.exe", "Входящие — Яндекс ПОЧТА", "email"},
      {"Outlook on the web by host name", "msedge.exe", "outlook.live.com", "email"},
      {"password page beats the browser rule", "chrome.exe", "Reset your password", "password"},
      {"password title beats every executable", "code.exe", "Enter passphrase", "password"},
      {"Cyrillic capitals", "notepad.exe", "ВВЕДИТЕ ПАРОЛЬ", "password"},
      {"PIN dialog", "explorer.exe", "Введите ПИН-КОД", "password"},
      {"code word", "explorer.exe", "Кодовое Слово", "password"},
      {"password manager", "KeePassXC.exe", "Database.kdbx", "password"},
      {"Windows sign-in prompt", "CredentialUIBroker.exe", "Windows Security", "password"},
      {"mail client, mixed case", "Outlook.exe", "Calendar", "email"},
      {"mail client, upper case", "OUTLOOK.EXE", "Calendar", "email"},
      {"similar name is not on the list", "outlook64.exe", "Inbox", "other"},
      {"messenger ignores mail words", "Telegram.exe", "Mail bot", "messenger"},
      {"editor", "Code.exe", "main.cpp - murmelo", "code"},
      {"terminal", "WindowsTerminal.exe", "pwsh", "code"},
      {"office", "WINWORD.EXE", "Report.docx", "docs"},
      {"notes", "obsidian.exe", "Daily note", "docs"},
      {"unknown program", "explorer.exe", "Downloads", "other"},
      {"no executable name", "", "Downloads", "other"},
      {"Linux name on Windows", "telegram-desktop", "Chats", "other"},
  });
}

TEST(AppContextRules, LinuxExecutablesOfTheSameKinds) {
  expect_contexts(PlatformNames::kLinux, {
      {"web mail in Firefox ESR", "firefox-esr", "Inbox - Gmail — Mozilla Firefox", "email"},
      {"other page in Chromium", "chromium", "Debian -- Packages", "other"},
      {"messenger", "telegram-desktop", "Saved Messages", "messenger"},
      {"mail client", "thunderbird", "Inbox", "email"},
      {"editor", "code", "main.cpp - murmelo", "code"},
      {"terminal server owns the terminal windows", "gnome-terminal-server", "user@host: ~", "code"},
      {"office suite", "soffice.bin", "Report.odt - LibreOffice Writer", "docs"},
      {"password manager", "keepassxc", "Passwords.kdbx", "password"},
      {"GnuPG prompt", "pinentry-gnome3", "Unlock key", "password"},
      {"polkit prompt", "polkit-gnome-authentication-agent-1", "Authenticate", "password"},
      {"title word on Linux too", "xterm", "sudo: Password:", "password"},
      {"Windows name on Linux", "code.exe", "main.cpp", "other"},
  });
}

TEST(AppContextRules, OnlyTheFirst255TitleUnitsAreSeen) {
  expect_contexts(PlatformNames::kWindows, {
      {"word ends at unit 255", "explorer.exe", repeat("x", 247) + "password", "password"},
      {"word crosses unit 255", "explorer.exe", repeat("x", 248) + "password", "other"},
      {"Cyrillic counts by character, not byte", "explorer.exe", repeat("я", 249) + "ПАРОЛЬ", "password"},
      {"emoji count as two units", "explorer.exe", repeat("\U0001F600", 123) + "password", "password"},
      {"emoji push the word past the cut", "explorer.exe", repeat("\U0001F600", 124) + "password", "other"},
  });
}

TEST(AppContextRules, IllFormedTextIsReadSafely) {
  expect_contexts(PlatformNames::kWindows, {
      {"bad bytes around a password word", "explorer.exe", "\xFF\xFEpassword\xC0", "password"},
      {"ill-formed executable name counts as none", "Code\xC0.exe", "main.cpp", "other"},
      {"bad bytes in a web-mail title", "chrome.exe", "\xED\xA0\x80 Inbox", "email"},
  });
}

TEST(AppContextRules, OnlyAPasswordFieldRaisesTheContext) {
  const struct {
    AppContext from_rules;
    PasswordFieldAnswer answer;
    AppContext expected;
  } cases[] = {
      {AppContext::kCode, PasswordFieldAnswer::kYes, AppContext::kPassword},
      {AppContext::kCode, PasswordFieldAnswer::kNo, AppContext::kCode},
      {AppContext::kCode, PasswordFieldAnswer::kUnknown, AppContext::kCode},
      {AppContext::kOther, PasswordFieldAnswer::kYes, AppContext::kPassword},
      {AppContext::kEmail, PasswordFieldAnswer::kUnknown, AppContext::kEmail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(app_context_text(c.from_rules));
    EXPECT_EQ(app_context_with_password_field(c.from_rules, c.answer), c.expected);
  }
}

TEST(ExecutableName, IsTheFileNamePartOfTheImagePath) {
  const struct {
    const char* name;
    const char* path;
    PlatformNames platform;
    const char* executable;
  } cases[] = {
      {"Windows path", "C:\\Program Files\\Microsoft VS Code\\Code.exe", PlatformNames::kWindows, "Code.exe"},
      {"Wine's view of a Unix path", "Z:\\usr/bin/Telegram.exe", PlatformNames::kWindows, "Telegram.exe"},
      {"Linux path", "/usr/lib/firefox-esr/firefox-esr", PlatformNames::kLinux, "firefox-esr"},
      {"binary replaced by an upgrade", "/usr/bin/keepassxc (deleted)", PlatformNames::kLinux, "keepassxc"},
      {"backslash is an ordinary character on Linux", "/opt/odd\\name", PlatformNames::kLinux, "odd\\name"},
      {"bare name", "soffice.bin", PlatformNames::kLinux, "soffice.bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(executable_name_from_image_path(c.path, c.platform), c.executable);
  }
}

}  // namespace
}  // namespace murmelo
