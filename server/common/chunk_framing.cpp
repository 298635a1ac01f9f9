#include "common/chunk_framing.h"

#include <algorithm>
#include <string_view>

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

// What may follow a chunk's size: nothing, or extensions (";name" or ";name=value", perhaps with white space
// around them), which carry nothing for this service and are passed over.
bool is_extension(std::string_view rest) {
  const std::size_t first = rest.find_first_not_of(" \t");
  if (first == std::string_view::npos) return rest.empty();
  return rest[first] == ';' && std::none_of(rest.begin(), rest.end(), [](char c) {
           return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
         });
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
    // Unlike a head, a chunked body has no leeway: its lines end in CR LF, and a CR is nowhere else.
    if (line_.empty() || line_.back() != '\r' || line_.find('\r') != line_.size() - 1) {
      state_ = State::broken;
      break;
    }
    line_.pop_back();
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
  if (digits == 0 || digits > kMaxSizeDigits || !is_extension(std::string_view(line_).substr(digits))) {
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
