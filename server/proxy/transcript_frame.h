#pragma once
// The page wraps a transcription in marker lines before asking a chat model to rewrite it; the offline engine
// answers with the text between the markers, unchanged.
#include <string>
#include <string_view>

namespace murmelo::server::proxy {

// The text between a known pair of markers, or the whole message when it holds none.
std::string unframed_transcript(std::string_view message);

}  // namespace murmelo::server::proxy
