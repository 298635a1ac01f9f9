#include "proxy/transcript_frame.h"

#include <array>
#include <utility>

namespace murmelo::server::proxy {

std::string unframed_transcript(std::string_view message) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kMarkers = {{
      {"<<<TEXT START>>>\n", "\n<<<TEXT END>>>"},
      {"[НАЧАЛО ТЕКСТА ДЛЯ ОБРАБОТКИ]\n", "\n[КОНЕЦ ТЕКСТА ДЛЯ ОБРАБОТКИ]"},
  }};
  for (const auto& [start, end] : kMarkers) {
    const auto opening = message.find(start);
    if (opening == std::string_view::npos) continue;
    const auto inner = opening + start.size();
    const auto closing = message.rfind(end);
    if (closing == std::string_view::npos || closing < inner) continue;
    return std::string(message.substr(inner, closing - inner));
  }
  return std::string(message);
}

}  // namespace murmelo::server::proxy
