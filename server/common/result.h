#pragma once
// A value or one error text: how the servers report failures without exceptions.
#include <string>
#include <utility>
#include <variant>

namespace murmelo {

struct Failure {
  std::string text;
};

template <typename T>
class Result {
 public:
  Result(T value) : data_(std::move(value)) {}            // NOLINT(google-explicit-constructor): a value converts
  Result(Failure failure) : data_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(data_); }
  const T& value() const& { return std::get<T>(data_); }
  T&& value() && { return std::get<T>(std::move(data_)); }
  const std::string& error() const { return std::get<Failure>(data_).text; }

 private:
  std::variant<T, Failure> data_;
};

}  // namespace murmelo
