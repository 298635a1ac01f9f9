/*
 * Turns a request path into one of the embedded files by cleaning the text and comparing it
 * exactly, and picks a MIME type from the end of a path. Both are plain linear searches over fixed
 * data, with no file system access.
 */
#include "core/page_files.h"

#include <algorithm>
#include <array>
#include <utility>

namespace murmelo {

const EmbeddedFile* find_page_file(std::span<const EmbeddedFile> files, std::string_view request_path,
                                   std::string_view entry) {
  // Query and fragment go first, so "/?v=1" becomes "/", then an empty path, and ends up as the
  // entry document.
  std::string_view path = request_path.substr(0, request_path.find_first_of("?#"));
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  if (path.empty()) path = entry;
  // Leading slashes are already gone, so "/../x" is caught here as "../x". A name such as "a..b"
  // still passes.
  if (path == ".." || path.starts_with("../") || path.find("/../") != std::string_view::npos ||
      path.ends_with("/..")) {
    return nullptr;
  }
  auto found = std::find_if(files.begin(), files.end(), [&](const EmbeddedFile& file) { return file.path == path; });
  return found == files.end() ? nullptr : &*found;
}

std::string_view page_mime_type(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
  }};
  for (const auto& [extension, type] : kTypes) {
    if (path.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace murmelo
