// A fresh folder per test, removed with everything in it afterwards even when the test fails; shared by the tests
// of the program and of the services.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace murmelo::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Creates the file's folders as needed.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace murmelo::testing
