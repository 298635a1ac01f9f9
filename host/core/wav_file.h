// A whole WAV file (RIFF, 16-bit PCM, mono) around recorded samples: the form the page's dictation run takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace murmelo {

std::string wav_file(const std::vector<int16_t>& samples, uint32_t rate);

}  // namespace murmelo
