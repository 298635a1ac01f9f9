// Hotkey texts come from settings.json and from the page: any text parses or is refused without a crash, parsing
// ignores ASCII case, and a parsed hotkey's canonical text ends in its key's code name.
#include <cctype>
#include <string>

#include "core/hotkey_text.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = murmelo::fuzz::as_text(data, size);
  const auto hotkey = murmelo::parse_hotkey_text(text);
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  FUZZ_CHECK(murmelo::parse_hotkey_text(upper) == hotkey);
  if (hotkey) {
    const std::string canonical = murmelo::canonical_hotkey_text(*hotkey);
    FUZZ_CHECK(canonical.ends_with(murmelo::hotkey_key_code_name(hotkey->key)));
  }
  return 0;
}
