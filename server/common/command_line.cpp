#include "common/command_line.h"

#include <algorithm>
#include <charconv>

namespace murmelo::server {

Result<CommandLine> CommandLine::parse(const std::vector<std::string>& arguments,
                                       const std::vector<OptionSpec>& specs) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      line.wants_help_ = true;
      continue;
    }
    if (argument.rfind("--", 0) != 0) return fail("unexpected argument '" + argument + "'");
    std::string name = argument.substr(2);
    std::optional<std::string> inline_value;
    if (const auto equals = name.find('='); equals != std::string::npos) {
      inline_value = name.substr(equals + 1);
      name.resize(equals);
    }
    const auto option = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == name; });
    if (option == specs.end()) return fail("unknown option --" + name);
    if (!inline_value && i + 1 >= arguments.size()) return fail("option --" + name + " needs a value");
    auto& slot = line.values_[name];
    if (!slot.empty() && !option->repeatable) return fail("option --" + name + " given twice");
    slot.push_back(inline_value ? *inline_value : arguments[++i]);
  }
  return line;
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second.back();
}

std::vector<std::string> CommandLine::values(std::string_view name) const {
  const auto found = values_.find(name);
  return found == values_.end() ? std::vector<std::string>{} : found->second;
}

Result<long long> CommandLine::number(std::string_view name, long long fallback, long long minimum,
                                      long long maximum) const {
  const auto text = value(name);
  if (!text) return fallback;
  long long parsed = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), parsed);
  if (error != std::errc{} || end != text->data() + text->size() || parsed < minimum || parsed > maximum) {
    return fail("option --" + std::string(name) + " needs a whole number from " + std::to_string(minimum) + " to " +
                   std::to_string(maximum) + ", not '" + *text + "'");
  }
  return parsed;
}

}  // namespace murmelo::server
