#pragma once
// The first steps of a service's main: its options read, --help answered, a bad command line refused with the
// usage, every refusal on standard error in one form.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_line.h"

namespace murmelo::server {

class ProgramOptions {
 public:
  ProgramOptions(std::string_view program, std::string_view usage) : program_(program), usage_(usage) {}

  // The options to go on with; empty when main should return exit_code() at once.
  std::optional<CommandLine> read(int argc, char** argv, const std::vector<OptionSpec>& specs);
  int exit_code() const { return exit_code_; }
  // Prints "<program>: <message>" on standard error; answers the exit code for a refused start.
  int fail(const std::string& message) const;

 private:
  std::string program_;
  std::string usage_;
  int exit_code_ = 0;
};

}  // namespace murmelo::server
