// The microphone read by the host: host_records_microphone (whether the page should ask here at all),
// check_microphone, start_microphone, stop_microphone and read_recording, with the events "microphone-level"
// (about every 50 ms while recording) and "microphone-lost" (the microphone went away mid-recording).
// The host keeps the recording until the next start; the page reads it as a WAV file in parts after the stop,
// so a bridge message stays small however long the dictation was.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command_table.h"

namespace murmelo::services {

using MicrophoneEventSink = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// `emit` is called from the capture thread.
void add_microphone_commands(CommandTable& table, MicrophoneEventSink emit);

}  // namespace murmelo::services
