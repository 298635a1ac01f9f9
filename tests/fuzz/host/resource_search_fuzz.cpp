// Resource search with hostile folder names (the executable's folder and the shell's resource folder come from
// the system): candidates always end in the resource's own name, the listing names each one, and loading the
// base dictionary from wherever they point answers a value or an error, never a crash.
#include <algorithm>
#include <string>

#include "core/resource_search.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto fields = murmelo::fuzz::split_fields(murmelo::fuzz::as_text(data, size), 2);
  // A path from the system never holds a NUL (the last field may): the operating system would stop reading there.
  fields[1] = fields[1].substr(0, fields[1].find('\0'));
  murmelo::ResourceRoots roots;
  if (!fields[0].empty()) roots.exe_dir = std::filesystem::path(std::string(fields[0]));
  if (!fields[1].empty()) roots.resource_dir = std::filesystem::path(std::string(fields[1]));

  const auto dictionaries = murmelo::dictionary_candidates(roots);
  for (const auto& candidate : dictionaries) FUZZ_CHECK(candidate.filename() == "it-terms-dictionary.json");
  const auto scripts = murmelo::mcp_script_candidates(roots);
  for (const auto& candidate : scripts) {
    FUZZ_CHECK(candidate.filename() == "index.js" && candidate.parent_path().filename() == "dist");
  }
  const std::string listing = murmelo::list_checked_paths("checked:", scripts);
  FUZZ_CHECK(static_cast<std::size_t>(std::count(listing.begin(), listing.end(), '\n')) >= scripts.size());
  (void)murmelo::first_existing(scripts);
  const auto dictionary = murmelo::load_base_dictionary(roots);
  FUZZ_CHECK(dictionary.ok() || !dictionary.error().empty());
  return 0;
}
