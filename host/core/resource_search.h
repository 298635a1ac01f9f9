// Where the program looks for its installed resources (the base dictionary, the agent-bridge script), and how it
// tells the user where it looked when nothing was there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace murmelo {

struct ResourceRoots {
  std::optional<std::filesystem::path> exe_dir;
  std::optional<std::filesystem::path> resource_dir;  // the window shell's resource folder, when known
};

// Candidates for it-terms-dictionary.json, in search order.
std::vector<std::filesystem::path> dictionary_candidates(const ResourceRoots& roots);
// Candidates for the agent-bridge script mcp/dist/index.js, in search order.
std::vector<std::filesystem::path> mcp_script_candidates(const ResourceRoots& roots);

// The first candidate whose metadata can be read.
std::optional<std::filesystem::path> first_existing(const std::vector<std::filesystem::path>& candidates);

// `heading`, then one "  • path" line per candidate, joined by line feeds.
std::string list_checked_paths(std::string_view heading, const std::vector<std::filesystem::path>& candidates);

// The base dictionary's JSON value, or "Словарь не найден…", "Чтение словаря: …", "Разбор JSON словаря: …".
Result<nlohmann::json> load_base_dictionary(const ResourceRoots& roots);

}  // namespace murmelo
