/*
 * Turns an uploaded recording held in memory into 16 kHz mono 16-bit samples with FFmpeg.
 * MemoryInput hands the bytes to the demuxer through callbacks; MediaDecode::open() then builds
 * demuxer, decoder and resampler in that order, since each is set up from the one before. run()
 * pulls packets, drain() takes the decoded frames out, and convert() appends their resampled sound
 * to audio_. Two flags carry the outcome between them: audio_.too_long ends the loops early, while
 * failed_ is looked at once the loops are over. A MediaDecode serves one run, because the result
 * is moved out of it.
 */
#include "proxy/media_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace murmelo::server::proxy {
namespace {

// Demuxer names as FFmpeg lists them: WebM is read by "matroska", MP4 by "mov".
constexpr const char* kContainers = "matroska,webm,ogg,mov,mp4,m4a,wav";
// The whitelist is matched against decoder names, so a decoder for the same format under another
// name, such as libopus, does not pass.
constexpr const char* kCodecs = "opus,vorbis,aac,flac,mp3,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,pcm_u8";
constexpr int kReadBufferBytes = 64 * 1024;

// The bytes of the upload as the demuxer's input.
struct MemoryInput {
  std::string_view bytes;
  std::size_t at = 0;

  // Copies what is left, at most `size` bytes: asked for 65536 at a time, a 100000-byte upload
  // gives 65536, then 34464, then AVERROR_EOF. The end needs that code, as FFmpeg does not take a
  // count of 0 for it.
  static int read(void* opaque, std::uint8_t* buffer, int size) {
    auto& input = *static_cast<MemoryInput*>(opaque);
    const std::size_t count = std::min(static_cast<std::size_t>(size), input.bytes.size() - input.at);
    if (count == 0) return AVERROR_EOF;
    std::memcpy(buffer, input.bytes.data() + input.at, count);
    input.at += count;
    return static_cast<int>(count);
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto& input = *static_cast<MemoryInput*>(opaque);
    const auto size = static_cast<std::int64_t>(input.bytes.size());
    // AVSEEK_SIZE asks for the total length and must not move the position. AVSEEK_FORCE is a flag
    // that may be set on top of `whence`, so it is masked off before comparing.
    if ((whence & ~AVSEEK_FORCE) == AVSEEK_SIZE) return size;
    std::int64_t target = offset;
    if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) target += static_cast<std::int64_t>(input.at);
    if ((whence & ~AVSEEK_FORCE) == SEEK_END) target += size;
    // Landing exactly on the end is allowed, and the next read then reports the end. A refused
    // seek leaves `at` as it was; `at` thus stays within the size, and the subtraction in read()
    // cannot wrap around.
    if (target < 0 || target > size) return AVERROR(EINVAL);
    input.at = static_cast<std::size_t>(target);
    return target;
  }
};

// Freeing the context does not free its buffer, so that goes first. It is taken from the context
// because FFmpeg may have replaced the one allocated in open().
struct IoContextFree {
  void operator()(AVIOContext* io) const {
    if (io == nullptr) return;
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
// Closing leaves the custom I/O context alone, so io_ still has to free it afterwards.
struct FormatClose {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
struct CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct ResamplerFree {
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

// Every step of one decode, freed in reverse order of making.
class MediaDecode {
 public:
  MediaDecode(std::string_view bytes, double longest_seconds)
      : input_{bytes}, most_samples_(static_cast<std::size_t>(longest_seconds * kRecognizerRate)) {}

  Result<Audio16k> run() {
    if (const std::string problem = open(); !problem.empty()) return fail(problem);
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame) return fail("out of memory");
    // A read error ends the loop just as the end of the file does, so a recording cut off in the
    // middle still yields what came before.
    while (!audio_.too_long && av_read_frame(format_.get(), packet.get()) >= 0) {
      const bool ours = packet->stream_index == stream_;
      const int sent = ours ? avcodec_send_packet(codec_.get(), packet.get()) : 0;
      // The decoder keeps its own reference to the data it needs. Packets of other streams are
      // released here too, before the next read reuses the packet.
      av_packet_unref(packet.get());
      // A damaged packet is skipped, as a player would; the recording's other packets still count.
      if (ours && sent >= 0) drain(frame.get());
    }
    // The null packet tells the decoder that no more input comes, which makes it give out frames
    // it held back. The resampler's remainder is fetched after them, or the last sounds would be
    // out of order.
    if (!audio_.too_long) {
      avcodec_send_packet(codec_.get(), nullptr);
      drain(frame.get());
      convert(nullptr, 0);
    }
    if (failed_) return fail("the audio could not be converted");
    if (audio_.samples.empty() && !audio_.too_long) return fail("the recording holds no audio that decodes");
    // For a recording that ran over, this is the length of the kept part, not of the whole: the
    // samples were cut to the limit.
    audio_.duration_seconds = static_cast<double>(audio_.samples.size()) / kRecognizerRate;
    return std::move(audio_);
  }

 private:
  // Empty when the recording is open with its decoder and resampler ready; else why not.
  std::string open() {
    // Must come from av_malloc, since FFmpeg may free or reallocate it. Once the I/O context
    // exists the buffer belongs to it; av_free below is just for when making the context fails.
    auto* buffer = static_cast<unsigned char*>(av_malloc(kReadBufferBytes));
    if (buffer == nullptr) return "out of memory";
    io_.reset(avio_alloc_context(buffer, kReadBufferBytes, 0, &input_, &MemoryInput::read, nullptr,
                                 &MemoryInput::seek));
    if (!io_) {
      av_free(buffer);
      return "out of memory";
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) return "out of memory";
    format->pb = io_.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    av_dict_set(&options, "codec_whitelist", kCodecs, 0);
    // On failure FFmpeg frees the format context itself, which is why format_ takes it over only
    // after success. The dictionary comes back holding the options not used, so it is freed either
    // way.
    const int opened = avformat_open_input(&format, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return "the file is not a recording in a known container (WAV, WebM, Ogg or MP4)";
    format_.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0) return "the recording's streams cannot be read";
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ < 0 || decoder == nullptr) return "the recording holds no audio in a codec the proxy decodes";
    codec_.reset(avcodec_alloc_context3(decoder));
    if (!codec_) return "out of memory";
    if (avcodec_parameters_to_context(codec_.get(), format->streams[stream_]->codecpar) < 0) {
      return "the recording's audio parameters are damaged";
    }
    // The list given to the demuxer covers the decoders it opens while probing; this decoder
    // context is a separate one and needs its own.
    AVDictionary* codec_options = nullptr;
    av_dict_set(&codec_options, "codec_whitelist", kCodecs, 0);
    const int codec_opened = avcodec_open2(codec_.get(), decoder, &codec_options);
    av_dict_free(&codec_options);
    if (codec_opened < 0) return "the recording's audio decoder would not start";
    return open_resampler();
  }

  std::string open_resampler() {
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout source{};
    // With no channel count known, the source is taken as mono.
    if (codec_->ch_layout.nb_channels > 0) {
      av_channel_layout_copy(&source, &codec_->ch_layout);
    } else {
      av_channel_layout_default(&source, 1);
    }
    SwrContext* resampler = nullptr;
    const int made = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, kRecognizerRate, &source,
                                         codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&source);
    // Owned before the checks, so that each early return below frees it.
    resampler_.reset(resampler);
    if (codec_->sample_rate < kLowestSourceRate || codec_->sample_rate > kHighestSourceRate) {
      return "the recording's sample rate is impossible";
    }
    if (made < 0 || swr_init(resampler) < 0) {
      return "the recording's sample rate or channels cannot be converted";
    }
    return {};
  }

  void drain(AVFrame* frame) {
    while (!audio_.too_long && avcodec_receive_frame(codec_.get(), frame) >= 0) {
      // `extended_data` points to every channel's plane, whereas `data` has room for just eight.
      convert(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
      av_frame_unref(frame);
    }
  }

  // Appends a frame's samples converted (none: what the resampler still holds); stops past the longest length.
  void convert(const std::uint8_t** data, int count) {
    // An upper bound that counts what the resampler already holds; the samples are cut back to the
    // real count after converting.
    const int needed = swr_get_out_samples(resampler_.get(), count);
    if (needed < 0) {
      failed_ = true;
      return;
    }
    // Never more room than one sample past the longest length, however many samples one frame claims to
    // stretch to: that one tells the recording runs over, and the resampler keeps the rest, never asked for.
    const int room = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(needed),
                                                            most_samples_ + 1 - audio_.samples.size()));
    const std::size_t before = audio_.samples.size();
    audio_.samples.resize(before + static_cast<std::size_t>(room));
    auto* out = reinterpret_cast<std::uint8_t*>(audio_.samples.data() + before);
    const int converted = swr_convert(resampler_.get(), &out, room, data, count);
    if (converted < 0) {
      failed_ = true;
      audio_.samples.resize(before);
      return;
    }
    audio_.samples.resize(before + static_cast<std::size_t>(converted));
    // With a limit of 160000, 159900 samples stored and 400 more expected, room is 101. If all 101
    // arrive, 160001 is over the limit, and the extra sample is dropped again. The size therefore
    // never exceeds the limit between calls, and room is at least 1.
    if (audio_.samples.size() > most_samples_) {
      audio_.too_long = true;
      audio_.samples.resize(most_samples_);
    }
  }

  // The order of these members matters: io_ holds a pointer to input_, and format_ reads through
  // io_, so the users must be declared later to be destroyed earlier.
  MemoryInput input_;
  std::size_t most_samples_;
  std::unique_ptr<AVIOContext, IoContextFree> io_;
  std::unique_ptr<AVFormatContext, FormatClose> format_;
  std::unique_ptr<AVCodecContext, CodecFree> codec_;
  std::unique_ptr<SwrContext, ResamplerFree> resampler_;
  int stream_ = -1;
  Audio16k audio_;
  bool failed_ = false;
};

}  // namespace

// The log level holds for the whole process, not just this call. `file` is viewed, not copied, and
// must stay alive until the return.
Result<Audio16k> decode_media_as_16k_mono(std::string_view file, double longest_seconds) {
  // FFmpeg's own messages would go to standard error with details of a stranger's file.
  av_log_set_level(AV_LOG_QUIET);
  return MediaDecode(file, longest_seconds).run();
}

}  // namespace murmelo::server::proxy
