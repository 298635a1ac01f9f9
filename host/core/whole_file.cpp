#include "core/whole_file.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace murmelo {
namespace {

Error system_failure(int error_number) {
  if (error_number == 0) return fail("unknown error");
  return fail(std::error_code(error_number, std::generic_category()).message());
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return system_failure(errno);
  std::string text;
  try {
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    in.setstate(std::ios::badbit);
  }
  if (in.bad()) return system_failure(errno);
  return text;
}

}  // namespace murmelo
