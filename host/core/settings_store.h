// The one persistent file of the program, settings.json: a JSON object of settings shared by the page (through
// get_setting / save_setting) and by the host's own readers and writers. One store per path for the whole
// process; every read, change and save is serialised by the store's lock, and every change is on disk before the
// call returns.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "core/protected_value.h"

namespace murmelo {

// Replaces `target` with `bytes` so that a crash at any moment leaves either the old or the new file.
using FileReplacer = std::function<Status(const std::filesystem::path& target, std::string_view bytes)>;

struct SettingsStoreDeps {
  CredentialVault* vault = nullptr;  // required for the two credential keys; process-wide, outlives the store
  FileReplacer replace_file;         // required
};

class SettingsStore {
 public:
  // The store for `path`: opened (loaded) on the first call for that path, shared by every later call.
  static std::shared_ptr<SettingsStore> open(const std::filesystem::path& path, const SettingsStoreDeps& deps);

  SettingsStore(std::filesystem::path path, SettingsStoreDeps deps);

  // The text under `key` (unprotected for the credential keys); nothing when absent, not a text, or unreadable.
  std::optional<std::string> get_text(std::string_view key) const;
  // The number under `key`; nothing when absent or not a number.
  std::optional<double> get_number(std::string_view key) const;
  // The member under `key` as stored, whatever its type (null when absent); for the host's own settings that a
  // user may write by hand as JSON objects. Credential keys answer null.
  nlohmann::json get_member(std::string_view key) const;

  // Set one member and save at once. A change whose save fails stays in memory and goes out with the next save.
  Status set_text(std::string_view key, std::string_view value);
  Status set_number(std::string_view key, double value);

  const std::filesystem::path& path() const { return path_; }

 private:
  void load();
  Status save_locked();
  Status keep_damaged_file_aside();

  const std::filesystem::path path_;
  const SettingsStoreDeps deps_;
  mutable std::mutex lock_;
  nlohmann::json members_ = nlohmann::json::object();
  bool damaged_file_present_ = false;
};

// The pretty-printed form of the store: two-space indent, no trailing newline, "{}" when empty.
std::string serialise_settings(const nlohmann::json& members);

}  // namespace murmelo
