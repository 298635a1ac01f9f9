#include "platform/microphone.h"

namespace murmelo::platform {

// WebView2 records the microphone whole on its own, so on Windows the page keeps doing it.
bool host_reads_microphone() { return false; }

Result<std::unique_ptr<MicrophoneRecording>> start_microphone(const std::string&, MicrophoneEvents) {
  return fail("the page records the microphone here");
}

Status check_microphone(const std::string&) { return fail("the page records the microphone here"); }

Result<std::vector<MicrophoneDevice>> list_microphones() { return fail("the page records the microphone here"); }

}  // namespace murmelo::platform
