/*
 * Holds the settings as one JSON object in memory and writes the whole object out on every change.
 * The file is read once, at construction; later reads are answered from memory under the lock. A
 * file that could not be used is only flagged at load time and is moved aside by the first save,
 * so merely reading settings never touches the disk copy. Credential values pass through the vault
 * on their way in and out, so memory holds them in the same form as the file.
 */
#include "core/settings_store.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <map>

#include "core/whole_file.h"

namespace murmelo {
namespace fs = std::filesystem;
namespace {

bool only_white_space(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// UTC time as "20250102-030405": no colons, so it is valid in a Windows file name. The two
// platform calls take their arguments in opposite order.
std::string dated_suffix() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
#if defined(_WIN32)
  gmtime_s(&parts, &now);
#else
  gmtime_r(&now, &parts);
#endif
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d-%H%M%S", &parts);
  return buffer;
}

}  // namespace

// The registry lock is held while a new store loads, so two threads asking for one path cannot
// create two stores. `deps` counts only on the call that creates the store. Paths are compared by
// spelling after normalising: "a/./b" and "a/b" share a store, while a symbolic link to the same
// file does not.
std::shared_ptr<SettingsStore> SettingsStore::open(const fs::path& path, const SettingsStoreDeps& deps) {
  static std::mutex registry_lock;
  static std::map<fs::path, std::shared_ptr<SettingsStore>> registry;
  const fs::path key = path.lexically_normal();
  std::lock_guard guard(registry_lock);
  auto& slot = registry[key];
  if (!slot) slot = std::make_shared<SettingsStore>(key, deps);
  return slot;
}

SettingsStore::SettingsStore(fs::path path, SettingsStoreDeps deps) : path_(std::move(path)), deps_(std::move(deps)) {
  load();
}

// Runs from the constructor, before any other thread can see the store, and so takes no lock.
void SettingsStore::load() {
  std::error_code error;
  if (!fs::exists(path_, error)) return;
  const auto text = read_whole_file(path_);  // a folder in the file's place is an unreadable file
  if (text && only_white_space(text.value())) return;  // nothing worth keeping
  if (text) {
    // A syntax error gives a discarded value instead of an exception, and falls through to the
    // damaged case together with arrays and plain values.
    auto parsed = nlohmann::json::parse(text.value(), nullptr, /*allow_exceptions=*/false);
    if (parsed.is_object()) {
      members_ = std::move(parsed);
      return;
    }
  }
  // Damaged, unreadable or not an object: start empty, but keep the old bytes for the user to recover.
  damaged_file_present_ = true;
}

std::optional<std::string> SettingsStore::get_text(std::string_view key) const {
  std::string stored;
  {
    std::lock_guard guard(lock_);
    auto member = members_.find(key);
    if (member == members_.end() || !member->is_string()) return std::nullopt;
    // Copied out so that the vault is called after the lock is released.
    stored = member->get<std::string>();
  }
  if (!is_protected_key(key)) return stored;
  // Without a vault a clear value can still be returned, but a marked one reads as absent instead
  // of leaking its sealed form to the caller.
  if (deps_.vault == nullptr) return is_protected_text(stored) ? std::nullopt : std::optional(stored);
  return unprotect_value(*deps_.vault, stored);
}

std::optional<double> SettingsStore::get_number(std::string_view key) const {
  std::lock_guard guard(lock_);
  auto member = members_.find(key);
  if (member == members_.end() || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

nlohmann::json SettingsStore::get_member(std::string_view key) const {
  if (is_protected_key(key)) return nullptr;
  std::lock_guard guard(lock_);
  auto member = members_.find(key);
  return member == members_.end() ? nlohmann::json(nullptr) : *member;
}

Status SettingsStore::set_text(std::string_view key, std::string_view value) {
  std::string stored(value);
  if (is_protected_key(key)) {
    // Refused instead of stored in clear. This check and the sealing come before the member is
    // changed, so a failure here leaves the old value in place.
    if (deps_.vault == nullptr) return fail("credential vault unavailable: the value was not stored");
    auto sealed = protect_value(*deps_.vault, value);
    if (!sealed) return fail("credential protection failed: " + sealed.error());
    stored = std::move(sealed).value();
  }
  std::lock_guard guard(lock_);
  members_[std::string(key)] = std::move(stored);
  return save_locked();
}

Status SettingsStore::set_number(std::string_view key, double value) {
  std::lock_guard guard(lock_);
  // JSON has no NaN or infinity; such an anchor is written as null and reads as absent.
  members_[std::string(key)] = std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
  return save_locked();
}

// The caller must already hold lock_, which is not recursive; taking it again here would deadlock.
Status SettingsStore::save_locked() {
  std::error_code error;
  fs::create_directories(path_.parent_path(), error);
  if (error) return fail("cannot create folder " + path_.parent_path().string() + ": " + error.message());
  if (damaged_file_present_) {
    // Has to come before the replacement, which would overwrite the bytes meant to be kept. If it
    // fails nothing is written, and the flag stays set so the next save tries again.
    if (auto kept = keep_damaged_file_aside(); !kept) return kept;
  }
  return deps_.replace_file(path_, serialise_settings(members_));
}

Status SettingsStore::keep_damaged_file_aside() {
  fs::path aside = path_;
  // "settings.json" becomes "settings.damaged-20250102-030405.json" in the same folder, so the
  // rename stays on one volume.
  aside.replace_filename(path_.stem().string() + ".damaged-" + dated_suffix() + path_.extension().string());
  std::error_code error;
  fs::rename(path_, aside, error);
  // A failed rename matters only while the file is still there; if it has vanished, there is
  // nothing left to keep.
  if (error && fs::exists(path_)) return fail("cannot keep the damaged " + path_.string() + " aside: " + error.message());
  damaged_file_present_ = false;
  return done();
}

std::string serialise_settings(const nlohmann::json& members) {
  // Replacing invalid UTF-8 keeps one odd value from making the whole file unwritable.
  return members.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace murmelo
