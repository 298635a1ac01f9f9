/*
 * Checks how a requested path finds its embedded file and how a file name gets its MIME type. The
 * lookup ignores leading slashes and whatever follows ? or #, takes the index name for an empty
 * path, and compares the rest case-sensitively.
 */
#include "core/page_files.h"

#include <gtest/gtest.h>

#include <array>

namespace murmelo {
namespace {

// One byte array serves all three entries, because the lookups are told apart by path alone.
constexpr std::uint8_t kBytes[] = {1, 2, 3};
const std::array<EmbeddedFile, 3> kFiles{{
    {"index.html", kBytes},
    {"styles/pill.css", kBytes},
    {"fonts/manrope-latin-400-normal.woff2", kBytes},
}};

TEST(PageFiles, RequestPathsFindTheirFiles) {
  const struct {
    const char* request;
    const char* found;  // nullptr: nothing
  } cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/styles/pill.css?v=3", "styles/pill.css"},
      {"//styles/pill.css#top", "styles/pill.css"},
      {"/fonts/manrope-latin-400-normal.woff2", "fonts/manrope-latin-400-normal.woff2"},
      {"/missing.js", nullptr},
      {"/../index.html", nullptr},
      {"/styles/../index.html", nullptr},
      {"/styles/..", nullptr},
      {"/STYLES/pill.css", nullptr},
  };
  for (const auto& c : cases) {
    // Dot segments are not resolved: "/styles/../index.html" finds nothing, although resolving it
    // would lead to index.html.
    const EmbeddedFile* file = find_page_file(kFiles, c.request, "index.html");
    if (c.found == nullptr) {
      EXPECT_EQ(file, nullptr) << c.request;
    } else {
      // Has to be an ASSERT, as the next line reads through the pointer.
      ASSERT_NE(file, nullptr) << c.request;
      EXPECT_EQ(file->path, c.found) << c.request;
    }
  }
}

TEST(PageFiles, TypesFollowTheExtension) {
  EXPECT_EQ(page_mime_type("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(page_mime_type("personal/panel.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(page_mime_type("styles/pill.css"), "text/css; charset=utf-8");
  EXPECT_EQ(page_mime_type("fonts/a.woff2"), "font/woff2");
  EXPECT_EQ(page_mime_type("README"), "application/octet-stream");
}

}  // namespace
}  // namespace murmelo
