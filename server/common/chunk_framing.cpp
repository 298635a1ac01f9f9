#include "common/chunk_framing.h"

#include <algorithm>

namespace murmelo::server {
namespace {

// A size line holds the size and perhaps extensions; trailers are few. Both are bounded so that a body cannot
// grow without its payload being counted.
constexpr std::size_t kMaxLineBytes = 1024;
constexpr std::size_t kMaxTrailerBytes = 8192;
// Fifteen hexadecimal digits are far beyond any limit and still fit the count without overflow.
constexpr std::size_t kMaxSizeDigits = 15;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::size_t ChunkFraming::readable_without_overrun() const {
  switch (state_) {
    case State::data:
      return static_cast<std::size_t>(chunk_left_);
    case State::done:
    case State::broken:
      return 0;
    default:
      return 1;  // lines end on a byte that only reading it reveals
  }
}

std::size_t ChunkFraming::take(const char* data, std::size_t size) {
  std::size_t taken = 0;
  while (taken < size && state_ != State::done && state_ != State::broken) {
    if (state_ == State::data) {
      const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_left_, size - taken));
      chunk_left_ -= part;
      taken += part;
      if (chunk_left_ == 0) state_ = State::data_end;
      continue;
    }
    const char c = data[taken++];
    if (c != '\n') {
      line_ += c;
      if (line_.size() > kMaxLineBytes) state_ = State::broken;
      continue;
    }
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    if (state_ == State::size_line) {
      end_size_line();
    } else if (state_ == State::data_end) {
      state_ = line_.empty() ? State::size_line : State::broken;
    } else {
      end_trailer_line();
    }
    line_.clear();
  }
  return taken;
}

void ChunkFraming::end_size_line() {
  std::uint64_t size = 0;
  std::size_t digits = 0;
  while (digits < line_.size() && hex_value(line_[digits]) >= 0) {
    size = size * 16 + static_cast<std::uint64_t>(hex_value(line_[digits]));
    ++digits;
  }
  const bool rest_is_extension = digits == line_.size() || line_[digits] == ';' || line_[digits] == ' ' ||
                                 line_[digits] == '\t';
  if (digits == 0 || digits > kMaxSizeDigits || !rest_is_extension) {
    state_ = State::broken;
    return;
  }
  announced_ += size;
  chunk_left_ = size;
  state_ = size == 0 ? State::trailer : State::data;
}

void ChunkFraming::end_trailer_line() {
  if (line_.empty()) {
    state_ = State::done;
    return;
  }
  trailer_bytes_ += line_.size();
  if (trailer_bytes_ > kMaxTrailerBytes) state_ = State::broken;
}

}  // namespace murmelo::server
