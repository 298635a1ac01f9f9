#pragma once
// Reads a compressed recording (WebM or Matroska, Ogg, MP4; Opus, Vorbis, AAC, FLAC, MP3 or PCM inside) with
// FFmpeg's libraries into 16 kHz mono samples. Only those containers and codecs are opened: the bytes come from
// anyone who holds a token.
#include <string_view>

#include "base/result.h"
#include "proxy/audio_samples.h"

namespace murmelo::server::proxy {

// Decoding stops past `longest_seconds`, answering the audio as too long.
Result<Audio16k> decode_media_as_16k_mono(std::string_view file, double longest_seconds);

}  // namespace murmelo::server::proxy
