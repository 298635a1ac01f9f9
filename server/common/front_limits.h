#pragma once
// How long and how much a client may take of a service: the bounds that keep slow, idle or numerous
// connections from holding its threads and memory.
#include <chrono>
#include <cstddef>

namespace murmelo::server {

struct FrontLimits {
  // The request line and headers must arrive within this time once their first byte has.
  std::chrono::milliseconds head_timeout{10'000};
  // A kept-alive connection with no new request is closed after this time.
  std::chrono::milliseconds idle_timeout{5'000};
  // A body (and an answer being written) may take this long plus one second per min_bytes_per_second bytes,
  // so a slow but steady upload of any allowed size passes while a trickle is cut off.
  std::chrono::milliseconds transfer_grace{10'000};
  std::size_t min_bytes_per_second = 8 * 1024;
  std::size_t max_head_bytes = 64 * 1024;
  std::size_t max_connections = 512;
  std::size_t max_connections_per_address = 128;
  std::size_t max_requests_per_connection = 1000;
};

}  // namespace murmelo::server
