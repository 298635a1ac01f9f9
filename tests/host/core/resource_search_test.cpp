/*
 * Checks where the dictionary and the script are looked for, in which order, and what a failed
 * load says. The fixture makes an executable folder and a resource folder inside a temporary
 * directory. The loading tests put files in some of the candidate places, or in none, and look at
 * which copy was read or which step's message came back.
 */
#include "core/resource_search.h"

#include <gtest/gtest.h>

#include "shared/temp_dir.h"

namespace murmelo {
namespace {

using testing::TempDir;
using testing::write_file;
namespace fs = std::filesystem;

class ResourceSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(exe_dir_);
    fs::create_directories(resource_dir_);
  }
  ResourceRoots roots() const { return {exe_dir_, resource_dir_}; }
  // Must stay above the two paths, which are built from it: members are initialised in the order
  // of declaration.
  TempDir dir_;
  fs::path exe_dir_ = dir_ / "opt/murmelo/bin";
  fs::path resource_dir_ = dir_ / "usr/share/murmelo";
};

TEST_F(ResourceSearchTest, DictionaryCandidatesInOrder) {
  // The second path lies two levels above the executable's folder: from opt/murmelo/bin up to opt,
  // then into resources.
  EXPECT_EQ(dictionary_candidates(roots()),
            (std::vector<fs::path>{exe_dir_ / "resources/it-terms-dictionary.json",
                                   dir_ / "opt/resources/it-terms-dictionary.json",
                                   resource_dir_ / "resources/it-terms-dictionary.json",
                                   resource_dir_ / "it-terms-dictionary.json"}));
  EXPECT_EQ(dictionary_candidates({exe_dir_, std::nullopt}).size(), 2u);
  // The root has no folder two levels up, so that candidate is left out and the list does not
  // repeat itself.
  EXPECT_EQ(dictionary_candidates({fs::path("/"), std::nullopt}),
            std::vector<fs::path>{fs::path("/") / "resources/it-terms-dictionary.json"});
}

TEST_F(ResourceSearchTest, ScriptCandidatesNeedAllThreeAncestors) {
  // Here the middle path is three levels up: bin, murmelo and opt are stripped, which leaves the
  // temporary directory itself.
  EXPECT_EQ(mcp_script_candidates(roots()),
            (std::vector<fs::path>{exe_dir_ / "resources/mcp/dist/index.js", dir_ / "mcp/dist/index.js",
                                   resource_dir_ / "mcp/dist/index.js"}));
  // Above /usr/bin there are only /usr and the root, one level short of three, so the middle
  // candidate is dropped.
  EXPECT_EQ(mcp_script_candidates({fs::path("/usr/bin"), std::nullopt}),
            std::vector<fs::path>{fs::path("/usr/bin/resources/mcp/dist/index.js")});
}

TEST_F(ResourceSearchTest, CopyBesideTheExecutableWins) {
  // This copy is valid as well but stands last in the search order, so only the order decides
  // which one is read.
  write_file(resource_dir_ / "it-terms-dictionary.json", R"({"entries": ["resource"]})");
  write_file(exe_dir_ / "resources/it-terms-dictionary.json", R"({"entries": ["exe"]})");
  auto loaded = load_base_dictionary(roots());
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(loaded.value()["entries"][0], "exe");
}

// Found by fuzzing: reading a folder threw out of the loader and ended the program.
TEST_F(ResourceSearchTest, FolderInTheFilesPlaceIsAReadError) {
  fs::create_directories(exe_dir_ / "resources/it-terms-dictionary.json");
  auto loaded = load_base_dictionary(roots());
  ASSERT_FALSE(loaded);
  // The folder counts as found: the message comes from the reading step and is not the list of
  // checked paths.
  EXPECT_TRUE(loaded.error().starts_with("Чтение словаря: ")) << loaded.error();
}

TEST_F(ResourceSearchTest, NothingFoundListsEveryCheckedPath) {
  auto loaded = load_base_dictionary(roots());
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "Словарь не найден. Проверенные пути:\n"
                            "  • " + (exe_dir_ / "resources" / "it-terms-dictionary.json").string() + "\n"
                            "  • " + (dir_ / "opt" / "resources" / "it-terms-dictionary.json").string() + "\n"
                            "  • " + (resource_dir_ / "resources" / "it-terms-dictionary.json").string() + "\n"
                            "  • " + (resource_dir_ / "it-terms-dictionary.json").string());
}

struct FileCase {
  const char* name;
  std::string bytes;
  const char* error_prefix;  // nullptr: loads
};

// Joins the folders of the fixture with one table row, so each row runs on a fixture object of its
// own.
class DictionaryFileTest : public ResourceSearchTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(DictionaryFileTest, ReadsParsesOrSaysWhichStepFailed) {
  write_file(resource_dir_ / "it-terms-dictionary.json", GetParam().bytes);
  auto loaded = load_base_dictionary(roots());
  if (GetParam().error_prefix == nullptr) {
    ASSERT_TRUE(loaded) << loaded.error();
  } else {
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with(GetParam().error_prefix)) << loaded.error();
  }
}

// The UTF-16 row passes its length, 6, because the text contains zero bytes and would otherwise
// end at the first. It fails while being read, whereas the UTF-8 mark gets as far as the parser.
// The array row loads because the top-level type is not checked. Row names become part of the test
// names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, DictionaryFileTest,
    ::testing::Values(FileCase{"object", R"({"version": 1, "entries": []})", nullptr},
                      FileCase{"array_is_answered_as_is", "[1, 2]", nullptr},
                      FileCase{"utf16_with_mark", std::string("\xFF\xFE{\0}\0", 6), "Чтение словаря: "},
                      FileCase{"utf8_with_mark", "\xEF\xBB\xBF{}", "Разбор JSON словаря: "},
                      FileCase{"syntax_error", "{\"entries\": [", "Разбор JSON словаря: "}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ResourceSearchTest, ParseErrorNamesLineAndColumn) {
  write_file(resource_dir_ / "it-terms-dictionary.json", "{\n  \"entries\": [,]\n}");
  auto loaded = load_base_dictionary(roots());
  ASSERT_FALSE(loaded);
  // The stray comma is on the second line. The search text ends at "column", so the column number
  // itself is not pinned.
  EXPECT_NE(loaded.error().find("line 2, column"), std::string::npos) << loaded.error();
}

}  // namespace
}  // namespace murmelo
