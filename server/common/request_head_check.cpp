#include "common/request_head_check.h"

#include <algorithm>
#include <string_view>

namespace murmelo::server {
namespace {

bool is_token_character(unsigned char c) {
  static constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         kSymbols.find(static_cast<char>(c)) != std::string_view::npos;
}

// Visible characters, bytes beyond ASCII, space and tab; no other control byte.
bool is_value_character(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x | 0x20) == (y | 0x20);
         });
}

}  // namespace

void RequestHeadCheck::take(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size && !done_; ++i) {
    line_ += data[i];
    if (data[i] == '\n') end_line();
  }
}

void RequestHeadCheck::end_line() {
  const bool ends_in_crlf = line_.size() >= 2 && line_[line_.size() - 2] == '\r';
  line_.resize(line_.size() - (ends_in_crlf ? 2 : 1));
  if (!ends_in_crlf) {
    refuse("The request's lines must end in CR LF");
  } else if (line_.find('\r') != std::string::npos) {
    refuse("The request holds a CR outside a line's end");
  } else if (line_.find('\0') != std::string::npos) {
    refuse("The request holds a NUL byte");
  } else if (!request_line_seen_) {
    check_request_line();
  } else if (line_.empty()) {
    done_ = true;
    if (hosts_ > 1) refuse("The request names its Host more than once");
    if (hosts_ == 0 && needs_host_) refuse("The request does not name its Host");
  } else {
    check_header_line();
  }
  line_.clear();
}

void RequestHeadCheck::check_request_line() {
  request_line_seen_ = true;
  const std::size_t last_space = line_.rfind(' ');
  // HTTP/1.0 had no Host; every later version has it.
  needs_host_ = last_space == std::string::npos || std::string_view(line_).substr(last_space + 1) != "HTTP/1.0";
}

void RequestHeadCheck::check_header_line() {
  if (line_.front() == ' ' || line_.front() == '\t') {
    refuse("Header lines folded onto the line before are not accepted");
    return;
  }
  const std::size_t colon = line_.find(':');
  if (colon == std::string::npos) {
    refuse("A header line has no colon");
    return;
  }
  const std::string_view name = std::string_view(line_).substr(0, colon);
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return is_token_character(static_cast<unsigned char>(c)); })) {
    refuse(name.find_first_of(" \t") != std::string_view::npos ? "A header name is followed by white space"
                                                                : "A header name holds characters a name cannot");
    return;
  }
  const std::string_view value = std::string_view(line_).substr(colon + 1);
  if (!std::all_of(value.begin(), value.end(), [](char c) { return is_value_character(static_cast<unsigned char>(c)); })) {
    refuse("A header value holds a control character");
    return;
  }
  if (equals_ignoring_case(name, "Host")) ++hosts_;
}

void RequestHeadCheck::refuse(std::string message) {
  if (!refusal_) refusal_ = FramingRefusal{400, std::move(message)};
}

}  // namespace murmelo::server
