#pragma once
// Follows the framing of a chunked body byte by byte as it passes: where it ends, how many payload bytes it
// carries, and whether its framing is broken, so that a size limit holds while the body is still arriving.
#include <cstddef>
#include <cstdint>
#include <string>

namespace murmelo::server {

class ChunkFraming {
 public:
  enum class State { size_line, data, data_end, trailer, done, broken };

  // How many of the next bytes may be read without passing the body's end (at least 1 until done).
  std::size_t readable_without_overrun() const;
  // Takes bytes of the body in order; stops at the body's end and answers how many it took.
  std::size_t take(const char* data, std::size_t size);

  State state() const { return state_; }
  // Payload bytes announced so far, counting a chunk as soon as its size line ends.
  std::uint64_t announced_payload() const { return announced_; }

 private:
  void end_size_line();
  void end_trailer_line();

  State state_ = State::size_line;
  std::string line_;
  std::uint64_t chunk_left_ = 0;
  std::uint64_t announced_ = 0;
  std::size_t trailer_bytes_ = 0;
};

}  // namespace murmelo::server
