#pragma once
// The wall clock in whole Unix seconds, the unit of token expiry. Code that must be tested against time takes a
// clock function instead of calling this.
#include <cstdint>

namespace murmelo::server {

std::int64_t unix_now();

}  // namespace murmelo::server
