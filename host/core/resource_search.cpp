#include "core/resource_search.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <iterator>

#include "core/unicode_text.h"

namespace murmelo {
namespace fs = std::filesystem;
namespace {

constexpr char kDictionaryFile[] = "it-terms-dictionary.json";

// The folder above `dir`, or nothing at the top of the tree.
std::optional<fs::path> parent_of(const fs::path& dir) {
  if (!dir.has_relative_path()) return std::nullopt;
  return dir.parent_path();
}

// `levels` folders above `dir`, when every one of them exists.
std::optional<fs::path> existing_ancestor(const fs::path& dir, int levels) {
  fs::path current = dir;
  for (int i = 0; i < levels; ++i) {
    auto parent = parent_of(current);
    std::error_code error;
    if (!parent || !fs::is_directory(*parent, error)) return std::nullopt;
    current = *parent;
  }
  return current;
}

std::string system_description(int error_number) {
  if (error_number == 0) return "unknown error";
  return std::error_code(error_number, std::generic_category()).message();
}

}  // namespace

std::vector<fs::path> dictionary_candidates(const ResourceRoots& roots) {
  std::vector<fs::path> candidates;
  if (roots.exe_dir) {
    candidates.push_back(*roots.exe_dir / "resources" / kDictionaryFile);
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
    if (auto above = existing_ancestor(*roots.exe_dir, 3)) candidates.push_back(*above / script);
  }
  if (roots.resource_dir) candidates.push_back(*roots.resource_dir / script);
  return candidates;
}

std::optional<fs::path> first_existing(const std::vector<fs::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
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

  errno = 0;
  std::ifstream in(*found, std::ios::binary);
  if (!in) return fail("Чтение словаря: " + system_description(errno) + " (" + found->string() + ")");
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    // The stream buffer throws on a read error (a folder in the file's place) instead of setting badbit.
    in.setstate(std::ios::badbit);
  }
  if (in.bad()) return fail("Чтение словаря: " + system_description(errno) + " (" + found->string() + ")");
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
