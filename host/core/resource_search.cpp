/*
 * Builds ordered lists of places where a resource may lie, takes the first that exists and, for
 * the dictionary, reads and checks it. The same candidate list serves the search and the error
 * message, so the user sees exactly the paths that were tried. Failures come back as results
 * carrying Russian texts for the user.
 */
#include "core/resource_search.h"

#include "core/unicode_text.h"
#include "core/whole_file.h"

namespace murmelo {
namespace fs = std::filesystem;
namespace {

constexpr char kDictionaryFile[] = "it-terms-dictionary.json";

// The folder above `dir`, or nothing at the top of the tree.
std::optional<fs::path> parent_of(const fs::path& dir) {
  // A bare root such as "/" has no relative part, and parent_path() would return the root itself,
  // so climbing has to stop here.
  if (!dir.has_relative_path()) return std::nullopt;
  return dir.parent_path();
}

// `levels` folders above `dir`, when every one of them exists.
std::optional<fs::path> existing_ancestor(const fs::path& dir, int levels) {
  // Two levels above "/opt/app/build/bin" is "/opt/app". One missing step gives nothing, not a
  // shorter climb.
  fs::path current = dir;
  for (int i = 0; i < levels; ++i) {
    auto parent = parent_of(current);
    std::error_code error;
    if (!parent || !fs::is_directory(*parent, error)) return std::nullopt;
    current = *parent;
  }
  return current;
}

}  // namespace

std::vector<fs::path> dictionary_candidates(const ResourceRoots& roots) {
  std::vector<fs::path> candidates;
  if (roots.exe_dir) {
    candidates.push_back(*roots.exe_dir / "resources" / kDictionaryFile);
    // The folder beside the executable comes first, so a dictionary placed there wins over one
    // further up the tree.
    if (auto above = existing_ancestor(*roots.exe_dir, 2)) candidates.push_back(*above / "resources" / kDictionaryFile);
  }
  if (roots.resource_dir) {
    candidates.push_back(*roots.resource_dir / "resources" / kDictionaryFile);
    candidates.push_back(*roots.resource_dir / kDictionaryFile);
  }
  return candidates;
}

std::vector<fs::path> mcp_script_candidates(const ResourceRoots& roots) {
  const fs::path script = fs::path("mcp") / "dist" / "index.js";
  std::vector<fs::path> candidates;
  if (roots.exe_dir) {
    candidates.push_back(*roots.exe_dir / "resources" / script);
    // Three levels up here, against two for the dictionary, and without a "resources" folder in
    // between.
    if (auto above = existing_ancestor(*roots.exe_dir, 3)) candidates.push_back(*above / script);
  }
  if (roots.resource_dir) candidates.push_back(*roots.resource_dir / script);
  return candidates;
}

std::optional<fs::path> first_existing(const std::vector<fs::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    // The link itself is examined, not its target, so a dangling symbolic link counts as found.
    // For the dictionary it then shows up as a read error instead of "not found".
    if (fs::exists(fs::symlink_status(candidate, error))) return candidate;
  }
  return std::nullopt;
}

std::string list_checked_paths(std::string_view heading, const std::vector<fs::path>& candidates) {
  std::string text(heading);
  for (const auto& candidate : candidates) text += "\n  • " + candidate.string();
  return text;
}

Result<nlohmann::json> load_base_dictionary(const ResourceRoots& roots) {
  const auto candidates = dictionary_candidates(roots);
  const auto found = first_existing(candidates);
  if (!found) return fail(list_checked_paths("Словарь не найден. Проверенные пути:", candidates));

  auto read = read_whole_file(*found);
  if (!read) return fail("Чтение словаря: " + read.error() + " (" + found->string() + ")");
  const std::string& text = read.value();
  // Checked before parsing, so bad encoding is reported as a reading failure and not as a JSON
  // syntax error.
  if (!decode_utf8_strict(text)) return fail("Чтение словаря: stream did not contain valid UTF-8");

  // The JSON reader would skip a UTF-8 byte-order mark; the dictionary format does not allow one.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return fail("Разбор JSON словаря: syntax error at line 1, column 1: unexpected byte-order mark");
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& error) {
    return fail(std::string("Разбор JSON словаря: ") + error.what());
  }
}

}  // namespace murmelo
