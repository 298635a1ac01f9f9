#pragma once
// The few cryptographic primitives the servers need, all from OpenSSL.
#include <cstddef>
#include <string>
#include <string_view>

namespace murmelo::server {

std::string hmac_sha256(std::string_view key, std::string_view message);
std::string sha256_hex(std::string_view bytes);
// Bytes from the system's cryptographic generator; aborts the process if it cannot deliver.
std::string random_bytes(std::size_t count);
std::string random_hex(std::size_t byte_count);
std::string hex_of(std::string_view bytes);
// Compares without an early exit, so timing does not tell how much of a secret matched.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace murmelo::server
