#include "common/program_options.h"

#include <cstdio>

namespace murmelo::server {

namespace {
constexpr int kRefusedStart = 2;
}  // namespace

std::optional<CommandLine> ProgramOptions::read(int argc, char** argv, const std::vector<OptionSpec>& specs) {
  auto parsed = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc), specs);
  if (!parsed.ok()) {
    exit_code_ = fail(parsed.error() + "\n" + usage_);
    return std::nullopt;
  }
  if (parsed.value().wants_help()) {
    std::fputs(usage_.c_str(), stdout);
    exit_code_ = 0;
    return std::nullopt;
  }
  return std::move(parsed).value();
}

int ProgramOptions::fail(const std::string& message) const {
  std::fprintf(stderr, "%s: %s\n", program_.c_str(), message.c_str());
  return kRefusedStart;
}

}  // namespace murmelo::server
