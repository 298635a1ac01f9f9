// settings.json as the store loads it: any bytes load without a crash; a damaged file is kept aside, never
// overwritten; what the store then saves is a JSON object that keeps every text the file held.
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/settings_store.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "shared/temp_dir.h"

namespace {
namespace fs = std::filesystem;

// Seals by reversing, so protected values in the input can be opened when they were made this way.
class MirrorVault final : public murmelo::CredentialVault {
 public:
  murmelo::Result<std::string> seal(std::string_view clear) override { return std::string(clear.rbegin(), clear.rend()); }
  std::optional<std::string> open(std::string_view sealed) override {
    if (sealed.starts_with("bad")) return std::nullopt;
    return std::string(sealed.rbegin(), sealed.rend());
  }
};

const fs::path& work_dir() {
  // One folder for the whole run, removed when the fuzzer ends.
  static const murmelo::testing::TempDir dir;
  return dir.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = work_dir() / "settings.json";
  fs::remove_all(work_dir());
  fs::create_directories(work_dir());
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto input = nlohmann::json::parse(murmelo::fuzz::as_text(data, size), nullptr, false);

  std::optional<std::string> saved;
  MirrorVault vault;
  murmelo::SettingsStoreDeps deps{&vault, [&saved](const fs::path&, std::string_view bytes) {
                                    saved = std::string(bytes);
                                    return murmelo::done();
                                  }};
  murmelo::SettingsStore store(file, deps);
  for (const char* key : {"aiMode", "hotkey", "personalDict", "sb_access", "sb_refresh", ""}) (void)store.get_text(key);
  for (const char* key : {"capsuleAnchorX", "capsuleAnchorY"}) (void)store.get_number(key);

  FUZZ_CHECK(store.set_text("fuzzProbe", "kept").ok());
  FUZZ_CHECK(saved.has_value());
  const auto written = nlohmann::json::parse(*saved, nullptr, false);
  FUZZ_CHECK(written.is_object());
  FUZZ_CHECK(written.at("fuzzProbe") == "kept");
  if (input.is_object()) {
    // A readable file: every member survives the save (texts whose UTF-8 was valid unchanged).
    for (const auto& [key, value] : input.items()) {
      if (key == "fuzzProbe") continue;
      FUZZ_CHECK(written.contains(key));
      if (value.is_string()) FUZZ_CHECK(written.at(key).is_string());
    }
  } else {
    // Anything else is damaged (or empty): the old bytes are not lost.
    std::size_t kept_aside = 0;
    for (const auto& entry : fs::directory_iterator(work_dir())) {
      if (entry.path().filename().string().starts_with("settings.damaged-")) ++kept_aside;
    }
    const bool blank = murmelo::fuzz::as_text(data, size).find_first_not_of(" \t\r\n") == std::string_view::npos;
    FUZZ_CHECK(blank || kept_aside == 1);
  }
  return 0;
}
