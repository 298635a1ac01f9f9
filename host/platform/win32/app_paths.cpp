#include "platform/app_paths.h"

#include <windows.h>  // first: the other system headers need its types
#include <shlobj.h>

#include <string>

namespace murmelo::platform {
namespace fs = std::filesystem;
namespace {

// %APPDATA% as the environment has it (tests point it at a temp folder), else the shell's known folder.
std::optional<fs::path> roaming_app_data() {
  if (DWORD length = GetEnvironmentVariableW(L"APPDATA", nullptr, 0); length > 1) {
    std::wstring value(length, L'\0');
    value.resize(GetEnvironmentVariableW(L"APPDATA", value.data(), length));
    if (!value.empty()) return fs::path(value);
  }
  PWSTR known = nullptr;
  std::optional<fs::path> folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known))) folder = fs::path(known);
  CoTaskMemFree(known);
  return folder;
}

}  // namespace

std::optional<fs::path> settings_folder() {
  auto base = roaming_app_data();
  if (!base) return std::nullopt;
  return *base / kAppIdentifier;
}

// Windows keeps program data beside the settings: %APPDATA%\com.tolvar.voice.
std::optional<fs::path> data_folder() { return settings_folder(); }

std::optional<fs::path> executable_folder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer).parent_path();
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace murmelo::platform
