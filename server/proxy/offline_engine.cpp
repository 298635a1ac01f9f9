/*
 * Answers transcription and chat requests on this machine. transcribe() checks the form's fields,
 * waits for a decoding turn, turns the upload into samples and hands them to the queue, then
 * shapes the recognition as the client asked. Both kinds of work can end early when the client
 * leaves or the proxy stops, and gone_answer() tells the two apart by asking the queue. chat()
 * runs no model: it unwraps the last user message and returns it in the form of a completion.
 */
#include "proxy/offline_engine.h"

#include <zlib.h>

#include <cmath>
#include <vector>

#include "common/crypto.h"
#include "common/unix_clock.h"
#include "proxy/media_decoder.h"
#include "proxy/transcript_frame.h"
#include "proxy/wav_reader.h"

namespace murmelo::server::proxy {
namespace {

constexpr std::string_view kLanguage = "en";

// An empty field counts as a missing one, so both get the fallback.
std::string text_part(const Form& form, std::string_view name, std::string_view fallback) {
  const FormPart* part = find_part(form, name);
  return part != nullptr && !part->content.empty() ? part->content : std::string(fallback);
}

// The whole text goes into one segment, whose start and end mark the speech, while `duration` is
// the length of the recording. Without any text the segment list stays empty.
nlohmann::json verbose_answer(const Recognition& recognition, double duration) {
  nlohmann::json segments = nlohmann::json::array();
  if (!recognition.text.empty()) {
    segments.push_back({{"avg_logprob", recognition.mean_word_logprob},
                        {"compression_ratio", compression_ratio(recognition.text)},
                        {"end", recognition.speech_end_seconds},
                        {"id", 0},
                        {"no_speech_prob", 0.0},
                        {"seek", 0},
                        {"start", recognition.speech_start_seconds},
                        {"temperature", 0.0},
                        {"text", recognition.text},
                        {"tokens", nlohmann::json::array()}});
  }
  return {{"duration", duration},
          {"language", kLanguage},
          {"segments", segments},
          {"task", "transcribe"},
          {"text", recognition.text}};
}

}  // namespace

// 240 bytes that pack into 60 give 4.0; very short texts can fall below 1, as zlib adds a header
// and checksum. Empty text and a failed compression both give 0.
double compression_ratio(std::string_view text) {
  if (text.empty()) return 0;
  // The worst-case size goes in as the buffer's capacity, and compress() overwrites it with the
  // size really used.
  uLongf packed_size = compressBound(static_cast<uLong>(text.size()));
  std::vector<Bytef> packed(packed_size);
  if (compress(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(text.data()),
               static_cast<uLong>(text.size())) != Z_OK) {
    return 0;
  }
  return static_cast<double>(text.size()) / static_cast<double>(packed_size);
}

// Searches from the end, so with system, user and assistant messages the user's is found though it
// is not last. at() throws when \"messages\" or a role is missing; chat_request_problem() has to
// pass first.
std::optional<std::string> last_user_text(const nlohmann::json& request) {
  const auto& messages = request.at("messages");
  for (auto message = messages.rbegin(); message != messages.rend(); ++message) {
    if (!message->is_object() || message->at("role") != "user") continue;
    const auto content = message->find("content");
    // The last user message decides even when it has no usable content; earlier ones are not
    // tried.
    if (content == message->end()) return std::nullopt;
    if (content->is_string()) return content->get<std::string>();
    if (!content->is_array()) return std::nullopt;
    std::string text;
    // Text parts are joined without a separator, and other parts, such as images, are passed over.
    // A list without any text gives an empty string rather than nothing.
    for (const auto& piece : *content) {
      const auto part_text =
          piece.is_object() && piece.contains("type") && piece.at("type") == "text" ? piece.find("text") : piece.end();
      if (part_text != piece.end() && part_text->is_string()) text += part_text->get<std::string>();
    }
    return text;
  }
  return std::nullopt;
}

Result<Audio16k> read_recording_as_16k_mono(std::string_view file, double longest_seconds) {
  if (!looks_like_wav(file)) return decode_media_as_16k_mono(file, longest_seconds);
  // The header alone decides whether a WAV is worth decoding: its rate, and its length where that is known.
  const auto header = read_wav_header(file);
  if (!header.ok()) return fail(header.error());
  // With a limit of 300, a header stating 600 seconds ends here with no sample decoded. It is
  // returned as a value, not as a failure, so that transcribe() answers 413 instead of 415. When
  // the header gives no length, the limit passed to the decoders below applies.
  if (const auto duration = header.value().duration_seconds; duration && *duration > longest_seconds) {
    Audio16k too_long;
    too_long.duration_seconds = *duration;
    too_long.too_long = true;
    return too_long;
  }
  if (header.value().is_pcm16()) return read_wav_as_16k_mono(file, longest_seconds);
  // A WAV in another encoding (float samples, say) may still be one the media libraries read.
  return decode_media_as_16k_mono(file, longest_seconds);
}

// decoding_ asks the queue for its worker count, which works because queue_ is declared, and so
// initialized, before it.
OfflineEngine::OfflineEngine(std::unique_ptr<TranscriptionQueue> queue, double longest_seconds)
    : queue_(std::move(queue)), longest_seconds_(longest_seconds), decoding_(queue_->workers()) {}

// The queue is stopped first, because a request left without a decoding turn asks it in
// gone_answer() whether the proxy is stopping.
void OfflineEngine::stop() {
  queue_->stop();
  decoding_.close();
}

ProxyAnswer OfflineEngine::transcribe(const Form& form, const StillWanted& still_wanted) {
  const std::string language = text_part(form, "language", kLanguage);
  if (language != kLanguage) {
    return error_answer(400, "The offline engine recognizes English only, not " + quoted_briefly(language),
                        "unsupported_language");
  }
  const std::string format = text_part(form, "response_format", "json");
  if (format != "json" && format != "text" && format != "verbose_json") {
    return error_answer(400, "The offline engine answers json, text or verbose_json, not " + quoted_briefly(format),
                        "unsupported_response_format");
  }
  // The fields are checked before this wait, so a request refused for them takes no turn.
  std::optional<WorkSlots::Turn> turn = decoding_.wait_for_turn(still_wanted);
  if (!turn) return gone_answer();
  // The form must have a \"file\" part, as the result is used without a null check; the route
  // makes sure of it through form_problem().
  auto audio = read_recording_as_16k_mono(find_part(form, "file")->content, longest_seconds_);
  // Given back before the recognition, so that another upload can be decoded while this one is in
  // the queue.
  turn.reset();
  if (!audio.ok()) {
    return error_answer(415, "The offline engine reads WAV, WebM, Ogg and MP4 recordings; this one failed: " +
                                 audio.error(), "unsupported_audio");
  }
  if (audio.value().too_long) {
    return error_answer(413, "The recording is longer than the " + std::to_string(std::lround(longest_seconds_)) +
                                 " seconds the offline engine takes at once", "audio_too_long");
  }
  // Read now, because the next call moves the samples out of `audio`.
  const double duration = audio.value().duration_seconds;
  const auto recognition = queue_->recognize(std::move(audio).value().samples, still_wanted);
  if (!recognition.ok()) {
    // A recognition that fails while the proxy stops is answered as a stop (503), not as a fault
    // of the recognizer.
    if (queue_->stopping()) return gone_answer();
    return error_answer(500, recognition.error(), "recognizer_failed");
  }
  if (format == "text") return {200, recognition.value().text + "\n", "text/plain; charset=utf-8"};
  if (format == "json") return json_answer(200, {{"text", recognition.value().text}});
  // Just verbose_json is left here, since other formats were refused at the top.
  return json_answer(200, verbose_answer(recognition.value(), duration));
}

// Nobody reads it when the client has hung up; a stopping proxy says so.
ProxyAnswer OfflineEngine::gone_answer() const {
  if (queue_->stopping()) return error_answer(503, "The proxy is stopping", "stopping");
  return error_answer(500, "The client hung up", "client_gone");
}

ProxyAnswer OfflineEngine::chat(const nlohmann::json& request) {
  // With no user text the frame is looked for in an empty string, so the request is still answered
  // and not refused.
  const std::string content = unframed_transcript(last_user_text(request).value_or(""));
  const nlohmann::json choice = {
      {"finish_reason", "stop"}, {"index", 0}, {"message", {{"content", content}, {"role", "assistant"}}}};
  // The model name is the caller's own, or \"offline-echo\" when none was sent. value() throws if
  // it is not a text, which chat_request_problem() rules out beforehand. Usage is zero because no
  // tokens are counted.
  return json_answer(200, {{"choices", {choice}},
                           {"created", unix_now()},
                           {"id", "chatcmpl-" + random_hex(12)},
                           {"model", request.value("model", "offline-echo")},
                           {"object", "chat.completion"},
                           {"usage", {{"completion_tokens", 0}, {"prompt_tokens", 0}, {"total_tokens", 0}}}});
}

}  // namespace murmelo::server::proxy
