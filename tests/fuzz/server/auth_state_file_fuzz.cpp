// The sign-in service's state file: any content loads or is refused (and then never overwritten), and a loaded
// state saves to a file that loads again.
#include <filesystem>
#include <fstream>

#include "auth/auth_state.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "shared/temp_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  // One folder for the whole run, removed when the fuzzer ends.
  static const murmelo::testing::TempDir dir;
  const fs::path file = dir / "state.json";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto loaded = murmelo::server::auth::AuthState::load(file);
  if (!loaded.ok()) return 0;
  const fs::path again = dir / "saved.json";
  FUZZ_CHECK(loaded.value().save(again).ok());
  FUZZ_CHECK(murmelo::server::auth::AuthState::load(again).ok());
  return 0;
}
