/*
 * Fetches the vault key from the Secret Service and creates it there on first use. The load looks
 * the key up, else takes one from the legacy file or the random generator, stores it as base64
 * text and looks it up again. The legacy file is removed only after that second lookup succeeds,
 * so a failed store leaves it in place. A separate probe asks the session bus whether such a
 * service exists.
 */
#include "platform/linux/secret_service_key.h"

#include <gio/gio.h>
#include <libsecret/secret.h>
#include <openssl/rand.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "core/base64.h"
#include "platform/app_paths.h"
#include "platform/linux/glib_ptr.h"
#include "platform/linux/key_file.h"

namespace murmelo::platform {
namespace {

constexpr char kSecretServiceName[] = "org.freedesktop.secrets";

// Lookup and store must share this schema, as its name and attribute are what an item is matched
// by. It is static because callers keep only a pointer; the zeroed entries after the first
// attribute end the list.
const SecretSchema* key_schema() {
  static const SecretSchema schema = [] {
    SecretSchema made{};
    made.name = "com.tolvar.voice.CredentialKey";
    made.flags = SECRET_SCHEMA_NONE;
    made.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return made;
  }();
  return &schema;
}

// Takes ownership of the error and frees it once its message is copied.
std::string error_text(GError* raw) {
  GErrorPtr error(raw);
  return error ? error->message : "unknown error";
}

// `method` must take no arguments and answer with one string array. An error or a reply slower
// than a second counts as not listed.
bool bus_lists(GDBusConnection* bus, const char* method) {
  GError* raw = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", method, nullptr, G_VARIANT_TYPE("(as)"),
                                                G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, &raw);
  if (raw) g_error_free(raw);
  if (!reply) return false;
  const gchar** names = nullptr;
  // This format allocates only the array; the names point into `reply`. Hence the plain g_free,
  // and the reply released after the comparisons.
  g_variant_get(reply, "(^a&s)", &names);
  bool found = false;
  for (const gchar** name = names; name && *name; ++name) found = found || g_str_equal(*name, kSecretServiceName);
  g_free(names);
  g_variant_unref(reply);
  return found;
}

// The size check keeps the copy within the fixed-size key.
std::optional<VaultKey> decode_key(const std::string& text) {
  auto bytes = base64_decode(text);
  if (!bytes || bytes->size() != VaultKey{}.size()) return std::nullopt;
  VaultKey key;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

// Separates three outcomes: a failure, an empty optional for no entry, and the key. A damaged
// entry is a failure, because treating it as absent would make the caller store a new key over it.
Result<std::optional<VaultKey>> lookup_key() {
  GError* raw = nullptr;
  gchar* found = secret_password_lookup_sync(key_schema(), nullptr, &raw, "application", kAppIdentifier, nullptr);
  if (raw) return fail("Secret Service: " + error_text(raw));
  if (!found) return std::optional<VaultKey>();
  std::string text(found);
  secret_password_free(found);
  auto key = decode_key(text);
  if (!key) return fail("Secret Service: the stored credential key is damaged");
  return std::optional<VaultKey>(key);
}

// An existing file's key is reused, since a new one could not open what the old one encrypted.
Result<VaultKey> new_or_legacy_key(const std::filesystem::path& legacy_key_file) {
  std::error_code error;
  if (std::filesystem::exists(legacy_key_file, error)) return load_or_create_key_file(legacy_key_file);
  VaultKey key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) return fail("no random bytes for the key");
  return key;
}

}  // namespace

bool secret_service_answers() {
  GError* raw = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
  if (raw) g_error_free(raw);
  if (!bus) return false;
  return bus_lists(bus.get(), "ListNames") || bus_lists(bus.get(), "ListActivatableNames");
}

Result<VaultKey> load_or_create_secret_service_key(const std::filesystem::path& legacy_key_file) {
  auto stored = lookup_key();
  if (!stored) return fail(stored.error());
  if (stored.value()) return *stored.value();

  auto key = new_or_legacy_key(legacy_key_file);
  if (!key) return key;
  // The store call takes zero-terminated text, and raw key bytes may contain zeros.
  const std::string text = base64_encode(std::string(key.value().begin(), key.value().end()));
  GError* raw = nullptr;
  if (!secret_password_store_sync(key_schema(), SECRET_COLLECTION_DEFAULT, "Murmelo credential key", text.c_str(),
                                  nullptr, &raw, "application", kAppIdentifier, nullptr))
    return fail("Secret Service: " + error_text(raw));
  // Two first starts may race: whichever key the service kept is the one both use from now on.
  auto kept = lookup_key();
  if (!kept || !kept.value()) return fail(kept ? "Secret Service: the key was not kept" : kept.error());
  std::error_code ignored;
  std::filesystem::remove(legacy_key_file, ignored);
  return *kept.value();
}

}  // namespace murmelo::platform
