// The agent bridge's event line with arbitrary texts: always one line ("MURMELO_EVENT:" + JSON + one LF, no other
// line break), its JSON parses, and every text that was valid UTF-8 arrives unchanged.
#include <string>

#include <nlohmann/json.hpp>

#include "core/agent_bridge_text.h"
#include "fuzz_check.h"
#include "fuzz_input.h"

namespace {

bool valid_utf8(std::string_view text) {
  try {
    (void)nlohmann::json(std::string(text)).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = murmelo::fuzz::split_fields(murmelo::fuzz::as_text(data, size), 6);
  murmelo::TranscriptionEvent event;
  event.text = fields[0];
  event.raw_text = fields[1];
  event.ai_mode = fields[2];
  event.language = fields[3];
  event.app_context = fields[4];
  event.duration_ms = fields[5].size() * 977u;

  const std::string line = murmelo::format_event_line(event);
  FUZZ_CHECK(line.starts_with(murmelo::kEventLinePrefix));
  FUZZ_CHECK(line.ends_with('\n'));
  FUZZ_CHECK(line.find('\n') == line.size() - 1);
  FUZZ_CHECK(line.find('\r') == std::string::npos);
  const std::string_view body = std::string_view(line).substr(murmelo::kEventLinePrefix.size(),
                                                               line.size() - murmelo::kEventLinePrefix.size() - 1);
  const auto parsed = nlohmann::json::parse(body, nullptr, false);
  FUZZ_CHECK(parsed.is_object() && parsed.contains("data") && parsed.at("type") == "transcription");
  const auto& fields_read = parsed.at("data");
  FUZZ_CHECK(fields_read.at("durationMs") == event.duration_ms);
  if (valid_utf8(event.text)) FUZZ_CHECK(fields_read.at("text") == event.text);
  if (valid_utf8(event.raw_text)) FUZZ_CHECK(fields_read.at("rawText") == event.raw_text);
  return 0;
}
