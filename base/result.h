// Failures are values in the program and the services alike: a Result holds either the value or one plain error
// text, never throws. Where a caller decides by the kind of failure, the error carries a code beside its text.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace murmelo {

struct Error {
  std::string text;
  // The kind of failure, from the closed set that the failing interface names (the microphone's, the bridge's
  // codes); empty where no caller tells its failures apart.
  std::string code = {};
};

inline Error fail(std::string text) { return Error{std::move(text)}; }
// A failure of a kind that a caller decides by.
inline Error fail(std::string_view code, std::string text) { return Error{std::move(text), std::string(code)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor): a value is a success
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const std::string& error() const { return std::get<Error>(state_).text; }
  // The failure's kind, or empty (see Error::code).
  const std::string& error_code() const { return std::get<Error>(state_).code; }
  // The failure whole, to hand on with its kind.
  const Error& failure() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;
inline Status done() { return Done{}; }

}  // namespace murmelo
