#pragma once
// Options of the form `--name value`, each known by name; `--help` is left to the caller.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace murmelo::server {

struct OptionSpec {
  std::string name;         // without the leading dashes
  bool repeatable = false;  // may be given more than once
};

class CommandLine {
 public:
  static Result<CommandLine> parse(const std::vector<std::string>& arguments, const std::vector<OptionSpec>& specs);

  bool wants_help() const { return wants_help_; }
  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;
  // The option as a whole number within [minimum, maximum], the fallback when absent, or why it is not one.
  Result<long long> number(std::string_view name, long long fallback, long long minimum, long long maximum) const;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
  bool wants_help_ = false;
};

}  // namespace murmelo::server
