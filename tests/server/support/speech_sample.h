#pragma once
// English speech made with espeak-ng, in the forms the page sends: the trimmed 16 kHz mono WAV, or an untrimmed
// recording in the container its web view records (chosen by the file name's extension).
#include <string>

#include "shared/temp_dir.h"

namespace murmelo::server::testing {

// About 2.9 seconds of "open the window and check the weather"; the bytes of the file made in `dir`.
std::string make_speech_sample(const murmelo::testing::TempDir& dir, const std::string& file_name);

}  // namespace murmelo::server::testing
