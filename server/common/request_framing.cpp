#include "common/request_framing.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <vector>

namespace murmelo::server {
namespace {

// A body length needs at most this many digits; longer ones are refused rather than overflowed.
constexpr std::size_t kMaxLengthDigits = 18;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Every comma-separated element of every header of that name, trimmed.
std::vector<std::string> list_elements(const httplib::Headers& headers, const std::string& name) {
  std::vector<std::string> out;
  const auto [first, last] = headers.equal_range(name);
  for (auto it = first; it != last; ++it) {
    std::string_view rest = it->second;
    while (true) {
      const std::size_t comma = rest.find(',');
      out.emplace_back(trimmed(rest.substr(0, comma)));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return out;
}

std::optional<std::uint64_t> decimal(std::string_view text) {
  if (text.empty() || text.size() > kMaxLengthDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

std::variant<BodyFraming, FramingRefusal> body_framing(const httplib::Headers& headers) {
  for (const std::string& coding : list_elements(headers, "Content-Encoding")) {
    if (!coding.empty() && lower(coding) != "identity") {
      // A compressed body could grow far past the size limit once the library inflates it.
      return FramingRefusal{415, "Compressed request bodies are not accepted"};
    }
  }
  const std::vector<std::string> lengths = list_elements(headers, "Content-Length");
  const std::vector<std::string> codings = list_elements(headers, "Transfer-Encoding");
  if (!codings.empty()) {
    if (!lengths.empty()) return FramingRefusal{400, "Content-Length and Transfer-Encoding together are refused"};
    if (codings.size() != 1 || lower(codings.front()) != "chunked") {
      return FramingRefusal{501, "Only the chunked transfer coding is supported"};
    }
    return ChunkedBody{};
  }
  if (lengths.empty()) return NoBody{};
  const auto length = decimal(lengths.front());
  if (!length) return FramingRefusal{400, "Content-Length must be a non-negative whole number"};
  for (const std::string& other : lengths) {
    if (decimal(other) != length) return FramingRefusal{400, "Conflicting Content-Length headers"};
  }
  return LengthBody{*length};
}

}  // namespace murmelo::server
