// The page's files as the program carries them: embedded at build time, looked up by the path of a request on the
// page's own scheme, and typed by their extension.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace murmelo {

struct EmbeddedFile {
  std::string_view path;  // relative to page/, with "/" separators: "index.html", "fonts/x.woff2"
  std::span<const std::uint8_t> bytes;
};

// The file a request path names ("/index.html", "/styles/a.css?v=1"); nullptr when there is none. "/" names the
// entry document; a path that climbs out of the page ("..") names nothing.
const EmbeddedFile* find_page_file(std::span<const EmbeddedFile> files, std::string_view request_path,
                                   std::string_view entry);

// "text/html; charset=utf-8", "text/javascript; charset=utf-8", "font/woff2", ...; "application/octet-stream"
// for anything unknown.
std::string_view page_mime_type(std::string_view path);

}  // namespace murmelo
