/*
 * Finds the dictation request among a launch's arguments and translates between words and requests
 * through one table, read in both directions. The first argument that carries the option decides
 * the result, error or not; later ones are not read.
 */
#include "core/dictate_request.h"

#include <array>

namespace murmelo {
namespace {

struct RequestWord {
  DictateRequest request;
  std::string_view word;
};
constexpr std::array<RequestWord, 3> kWords{{{DictateRequest::kPress, "press"},
                                             {DictateRequest::kRelease, "release"},
                                             {DictateRequest::kToggle, "toggle"}}};

Result<std::optional<DictateRequest>> request_of(std::string_view word) {
  for (const auto& entry : kWords) {
    if (entry.word == word) return std::optional<DictateRequest>(entry.request);
  }
  return fail(std::string(kDictateOption) + " takes press, release or toggle, not \"" + std::string(word) + "\"");
}

}  // namespace

Result<std::optional<DictateRequest>> dictate_request_from_arguments(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == kDictateOption) {
      // With the option as last argument the word is empty, matches no table entry and so ends in
      // the error.
      return request_of(i + 1 < arguments.size() ? std::string_view(arguments[i + 1]) : std::string_view());
    }
    // The '=' must follow at once, so a longer option that merely begins with the same letters is
    // passed over; the size check keeps the index inside the text.
    if (argument.starts_with(kDictateOption) && argument.size() > kDictateOption.size() &&
        argument[kDictateOption.size()] == '=') {
      return request_of(argument.substr(kDictateOption.size() + 1));
    }
  }
  return std::optional<DictateRequest>();
}

std::string_view dictate_request_text(DictateRequest request) {
  for (const auto& entry : kWords) {
    if (entry.request == request) return entry.word;
  }
  return kWords.front().word;
}

}  // namespace murmelo
