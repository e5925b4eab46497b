/*
 * Turns a music file or byte buffer into blocks of interleaved floats by driving FFmpeg's demuxer,
 * decoder and sample converter. OpenFile and OpenBytes wrap their input in a ByteSource and hand
 * it to Open, which probes the container, picks the first audio stream and passes the finished
 * contexts to an FfmpegDecoder. From then on the caller pulls: Next takes a frame from the codec,
 * feeds it packets when it runs short, and has the frame converted. Log messages arrive beside
 * this through a process-wide callback, which finds the current file's LibraryMessages through a
 * thread-local pointer.
 */
#include "project/src/music_decoder.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

#include "runtime/logging/logging.h"

namespace fwk::music {
namespace {

constexpr int kIoBufferBytes = 64 * 1024;

// --- FFmpeg's messages -----------------------------------------------------------------------

// Those said outside any file's decoder, for the whole run.
LibraryMessages& RunMessages() {
  // Allocated once and not destroyed, so a message that arrives while the process is shutting down
  // still finds a live object.
  static LibraryMessages* const messages = new LibraryMessages("", 32);
  return *messages;
}

// The file whose decoder runs on this thread, while it runs.
thread_local LibraryMessages* t_messages = nullptr;

// Points this thread's messages at one file for the length of a block. The earlier pointer is put
// back at the end, so scopes may nest, but they must close in reverse order on the same thread.
class MessageScope {
 public:
  explicit MessageScope(LibraryMessages* messages) : previous_(t_messages) {
    t_messages = messages;
  }
  ~MessageScope() { t_messages = previous_; }
  MessageScope(const MessageScope&) = delete;
  MessageScope& operator=(const MessageScope&) = delete;

 private:
  LibraryMessages* previous_;
};

// FFmpeg's levels grow less severe as the number rises, so the tests go upwards: AV_LOG_FATAL (8)
// falls under AV_LOG_ERROR (16) and gives err, while AV_LOG_VERBOSE (40) passes all three and
// gives debug.
spdlog::level::level_enum LogLevelOf(int level) {
  if (level <= AV_LOG_ERROR) return spdlog::level::err;
  if (level <= AV_LOG_WARNING) return spdlog::level::warn;
  if (level <= AV_LOG_INFO) return spdlog::level::info;
  return spdlog::level::debug;
}

// FFmpeg's log callback, which can run on whichever thread FFmpeg logs from. A thread with no
// MessageScope open, or one opened with null, counts its messages against RunMessages().
void LibraryLog(void* context, int level, const char* format, va_list arguments) {
  if (level < 0 || format == nullptr) return;
  level &= 0xFF;                       // the rest is a colour
  if (level > AV_LOG_VERBOSE) return;  // its debugging output is not kept
  static spdlog::logger* const logger = loom::logging::GetLoggerRaw("core");
  const spdlog::level::level_enum at = LogLevelOf(level);
  // Tested before Note, so that a message the logger would discard does not use up one of the
  // file's kinds.
  if (!logger->should_log(at)) return;
  LibraryMessages& messages = t_messages != nullptr ? *t_messages : RunMessages();
  const LibraryMessages::Verdict verdict = messages.Note(level, format);
  if (verdict == LibraryMessages::Verdict::kDrop) return;
  char line[1024];
  int print_prefix = 1;
  // The return value is the full length of the text, so one longer than the buffer is cut, not an
  // error; only a negative value is a failure.
  if (av_log_format_line2(context, level, format, arguments, line, sizeof(line), &print_prefix) <
      0) {
    return;
  }
  std::string_view text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return;
  const std::string_view more = verdict == LibraryMessages::Verdict::kLogLast
                                    ? " (its further kinds of message are left out)"
                                    : "";
  if (messages.name().empty()) {
    LOOM_LOG_AT(logger, at, "FWK: FFmpeg: {}{}", loom::logging::LoggedName(text), more);
  } else {
    LOOM_LOG_AT(logger, at, "FWK: FFmpeg on {}: {}{}", loom::logging::LoggedName(messages.name()),
                loom::logging::LoggedName(text), more);
  }
}

// Where the demuxer's reads come from.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int Read(uint8_t* buffer, int size) = 0;
  // As avio's seek callback: whence SEEK_SET, SEEK_CUR, SEEK_END or AVSEEK_SIZE.
  virtual int64_t Seek(int64_t offset, int whence) = 0;
};

class FileSource final : public ByteSource {
 public:
  explicit FileSource(std::FILE* file) : file_(file) {}
  ~FileSource() override { std::fclose(file_); }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // A short read hands out what there is; the end or the error is reported by the following call,
  // which gets nothing. Zero is not returned for the end, as avio expects AVERROR_EOF there.
  int Read(uint8_t* buffer, int size) override {
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), file_);
    if (got > 0) return static_cast<int>(got);
    return std::ferror(file_) ? AVERROR(EIO) : AVERROR_EOF;
  }
  int64_t Seek(int64_t offset, int whence) override {
    if (whence == AVSEEK_SIZE) {
      // The size is measured by going to the end and back, so the read position is the same
      // afterwards.
      const long here = std::ftell(file_);
      if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return -1;
      const long size = std::ftell(file_);
      std::fseek(file_, here, SEEK_SET);
      return size;
    }
    // fseek takes a long, which is 32 bits on some platforms; an offset that does not fit is
    // refused rather than cut to a wrong position.
    if (offset > std::numeric_limits<long>::max() || offset < std::numeric_limits<long>::min() ||
        std::fseek(file_, static_cast<long>(offset), whence) != 0) {
      return -1;
    }
    // fseek clears the end-of-file mark but not the error mark. Left standing, an old error would
    // make Read report a later plain end as EIO.
    std::clearerr(file_);
    return std::ftell(file_);
  }

 private:
  std::FILE* file_;
};

// Reads from a view of the caller's bytes. position_ stays between 0 and the size, which keeps the
// subtraction in Read from wrapping round.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  int Read(uint8_t* buffer, int size) override {
    const size_t left = bytes_.size() - position_;
    if (left == 0) return AVERROR_EOF;
    const size_t count = std::min(left, static_cast<size_t>(size));
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return static_cast<int>(count);
  }
  int64_t Seek(int64_t offset, int whence) override {
    const auto size = static_cast<int64_t>(bytes_.size());
    if (whence == AVSEEK_SIZE) return size;
    int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<int64_t>(position_);
    if (whence == SEEK_END) base = size;
    // Bounding the offset first keeps the sum below from overflowing, and refuses nothing valid
    // since base lies between 0 and size. With 100 bytes and position 40, SEEK_CUR by -50 gives
    // -10 and is refused; SEEK_END by -10 gives 90.
    if (offset > size || offset < -size) return -1;
    const int64_t target = base + offset;
    if (target < 0 || target > size) return -1;
    position_ = static_cast<size_t>(target);
    return target;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

int ReadCallback(void* opaque, uint8_t* buffer, int size) {
  return static_cast<ByteSource*>(opaque)->Read(buffer, size);
}

// AVSEEK_FORCE is a flag that may be added to whence; it is taken off because the sources compare
// whence for equality.
int64_t SeekCallback(void* opaque, int64_t offset, int whence) {
  return static_cast<ByteSource*>(opaque)->Seek(offset, whence & ~AVSEEK_FORCE);
}

// Only the chosen bytes are read. Playlists, concatenations and the like would open further files
// or addresses named inside the chosen one: their opens through this context are refused, and no
// protocol at all is allowed, which binds the inner contexts such demuxers make of their own (they
// copy the lists, not the open callback).
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// The containers a music file comes in (MP3, WAV, FLAC, Ogg, WMA, AAC, M4A), as demuxer names; no
// other demuxer is started, so none of those that read on past the file.
constexpr const char* kAudioContainers = "mp3,wav,flac,ogg,asf,aac,mov";

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof(text));
  return text;
}

// Owns the whole chain from the byte source to the converter. The AVIOContext holds a bare pointer
// to the source, so source_ must live until the destructor's body has released the contexts.
class FfmpegDecoder final : public TrackDecoder {
 public:
  FfmpegDecoder(std::unique_ptr<ByteSource> source, AVIOContext* io, AVFormatContext* format,
                AVCodecContext* codec, int stream, uint32_t rate, uint32_t channels,
                LibraryMessages* messages)
      : TrackDecoder(rate, channels),
        source_(std::move(source)),
        io_(io),
        format_(format),
        codec_(codec),
        stream_(stream),
        messages_(messages) {
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
  }
  // The scope comes first so that whatever FFmpeg says while closing still counts against this
  // file. The input is closed before its reader is freed, as closing may still use it.
  ~FfmpegDecoder() override {
    const MessageScope scope(messages_);
    swr_free(&swr_);
    av_channel_layout_uninit(&swr_layout_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    // Freed through the context, since avio may have replaced the buffer it was given, and
    // avio_context_free leaves the buffer to the caller.
    if (io_ != nullptr) av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  FfmpegDecoder(const FfmpegDecoder&) = delete;
  FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;

  // The constructor cannot report a failed allocation, so Open must ask this before it hands the
  // decoder out.
  bool ready() const { return packet_ != nullptr && frame_ != nullptr; }

  // Asks the codec for a frame first and reads a packet only when it answers EAGAIN, because one
  // packet can yield several frames or none. Each successful call returns the samples of one
  // frame.
  bool Next(std::vector<float>& samples) override {
    const MessageScope scope(messages_);
    samples.clear();
    for (;;) {
      const int received = avcodec_receive_frame(codec_, frame_);
      if (received == 0) {
        const bool ok = Convert(samples);
        av_frame_unref(frame_);
        return ok;
      }
      // After the flush no more input can come, so EAGAIN ends the track then too, as does
      // AVERROR_EOF once the held frames are out.
      if (received != AVERROR(EAGAIN) || flushed_) return false;
      const int read = av_read_frame(format_, packet_);
      if (read < 0) {
        if (read != AVERROR_EOF) return false;
        // A null packet tells the codec that the input is over. It then releases the frames it
        // still holds, which the next turns of the loop collect; without it the last of the track
        // would be lost.
        avcodec_send_packet(codec_, nullptr);
        flushed_ = true;
        continue;
      }
      // Packets of other streams, such as cover art, are released here; the loop then reads on.
      if (packet_->stream_index != stream_) {
        av_packet_unref(packet_);
        continue;
      }
      const int sent = avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
      // A damaged packet is skipped, as players do; anything else ends the track.
      if (sent < 0 && sent != AVERROR_INVALIDDATA) return false;
    }
  }

 private:
  // The converter takes the frame's rate, layout and sample format, and is made again when any
  // of them changes (a chained Ogg, MP3 files joined end to end); it gives mono as it is and
  // every other layout mixed down to stereo, at the frame's own rate.
  bool Configure() {
    const int rate = frame_->sample_rate;
    const int channels = frame_->ch_layout.nb_channels;
    if (rate < static_cast<int>(kMinTrackRate) || rate > static_cast<int>(kMaxTrackRate) ||
        channels < 1 || channels > static_cast<int>(kMaxTrackChannels)) {
      return false;
    }
    // The comparison is with the layout as the frame gave it, not with the default put in its
    // place below. Two unspecified layouts with equal channel counts compare equal, so such a file
    // does not rebuild the converter at each frame.
    if (swr_ != nullptr && frame_->format == swr_format_ && rate == swr_rate_ &&
        av_channel_layout_compare(&frame_->ch_layout, &swr_layout_) == 0) {
      return true;
    }
    swr_free(&swr_);
    av_channel_layout_uninit(&swr_layout_);
    AVChannelLayout in{};
    // An unspecified order gives only a channel count, which is no basis for a downmix, so
    // FFmpeg's default layout for that count is used: two channels become stereo.
    if (frame_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&in, channels);
    } else if (av_channel_layout_copy(&in, &frame_->ch_layout) < 0) {
      return false;
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, channels == 1 ? 1 : 2);
    const int made =
        swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_FLT, rate, &in,
                            static_cast<AVSampleFormat>(frame_->format), rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    // On failure the converter is freed and swr_ becomes null, so a later call cannot match a
    // half-made one.
    if (made < 0 || swr_init(swr_) < 0 ||
        av_channel_layout_copy(&swr_layout_, &frame_->ch_layout) < 0) {
      swr_free(&swr_);
      return false;
    }
    swr_format_ = frame_->format;
    swr_rate_ = rate;
    SetShape(static_cast<uint32_t>(rate), channels == 1 ? 1 : 2);
    return true;
  }

  // Configure must run before the resize, since it may change channels(). A 5.1 frame of 1024
  // samples per channel becomes stereo and needs 1024 * 2 = 2048 floats.
  bool Convert(std::vector<float>& samples) {
    if (frame_->nb_samples < 0 || !Configure()) return false;
    const int frames = frame_->nb_samples;
    samples.resize(static_cast<size_t>(frames) * channels());
    auto* out = reinterpret_cast<uint8_t*>(samples.data());
    // One output pointer is enough because the output format is interleaved; extended_data gives
    // the input planes, one per channel for planar formats. With equal rates on both sides, the
    // frame's own length is room enough.
    const int got =
        swr_convert(swr_, &out, frames, const_cast<const uint8_t**>(frame_->extended_data), frames);
    if (got < 0) return false;
    // Cut to what was really converted, so no zero padding is played.
    samples.resize(static_cast<size_t>(got) * channels());
    // A float file may carry NaN or infinities; once in the Visualiser's smoothed bands they
    // would stay for the rest of the run.
    for (float& sample : samples) {
      if (!std::isfinite(sample)) sample = 0.0f;
    }
    return true;
  }

  std::unique_ptr<ByteSource> source_;
  AVIOContext* io_;
  AVFormatContext* format_;
  AVCodecContext* codec_;
  const int stream_;
  LibraryMessages* const messages_;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwrContext* swr_ = nullptr;
  int swr_format_ = -1;
  int swr_rate_ = 0;
  AVChannelLayout swr_layout_{};  // the frames' layout the converter was made for
  bool flushed_ = false;
};

// Builds the chain step by step: reader, format context, probe, open, stream choice, codec. Each
// failure before the decoder exists releases what has been made so far, sets `why` and returns
// null.
std::unique_ptr<TrackDecoder> Open(std::unique_ptr<ByteSource> source, std::string* why,
                                   LibraryMessages* messages) {
  RouteLibraryLog();
  const MessageScope scope(messages);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  AVIOContext* io = buffer == nullptr ? nullptr
                                      : avio_alloc_context(buffer, kIoBufferBytes, 0, source.get(),
                                                           &ReadCallback, nullptr, &SeekCallback);
  AVFormatContext* format = io == nullptr ? nullptr : avformat_alloc_context();
  // Usable at each stage up to the making of the decoder: closing a null format does nothing, and
  // the buffer is freed directly only while no reader has taken it. A codec context is not covered
  // and must be freed before the call.
  const auto fail = [&](std::string text) -> std::unique_ptr<TrackDecoder> {
    avformat_close_input(&format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    } else {
      av_free(buffer);
    }
    *why = std::move(text);
    return nullptr;
  };
  if (format == nullptr) return fail("out of memory");
  format->pb = io;
  // Marks the reader as ours, so that closing the format context leaves it for fail or the
  // destructor to free.
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->io_open = &RefuseNestedOpen;
  // Both lists are copied with av_strdup because the format context frees them with its own
  // allocator.
  format->protocol_whitelist = av_strdup("");
  format->format_whitelist = av_strdup(kAudioContainers);
  if (format->protocol_whitelist == nullptr || format->format_whitelist == nullptr) {
    return fail("out of memory");
  }
  // Probed here, rather than by the open, to say which container was refused.
  const AVInputFormat* container = nullptr;
  // The probe puts the bytes it read back in front of the reader, so the open below still starts
  // at the beginning of the file.
  if (const int probed = av_probe_input_buffer2(io, &container, "", nullptr, 0, 0); probed < 0) {
    return fail("not a file FFmpeg reads (" + ErrorText(probed) + ")");
  }
  // A demuxer's name can itself be a list, such as "mov,mp4,m4a,...", so the two are matched entry
  // by entry instead of being compared as whole strings.
  if (av_match_list(container->name, kAudioContainers, ',') <= 0) {
    return fail(fmt::format("a {} file, not an audio container the player takes", container->name));
  }
  if (const int opened = avformat_open_input(&format, nullptr, container, nullptr); opened < 0) {
    // A failed open has freed the format context, not the custom reader.
    format = nullptr;
    return fail("not a file FFmpeg reads (" + ErrorText(opened) + ")");
  }
  if (const int found = avformat_find_stream_info(format, nullptr); found < 0) {
    return fail("its streams cannot be read (" + ErrorText(found) + ")");
  }
  int stream = -1;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      stream = static_cast<int>(i);
      break;
    }
  }
  if (stream < 0) return fail("no audio stream");
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (codec == nullptr) return fail("no decoder for its audio");
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (context == nullptr) return fail("out of memory");
  if (avcodec_parameters_to_context(context, parameters) < 0 ||
      avcodec_open2(context, codec, nullptr) < 0) {
    avcodec_free_context(&context);
    return fail("its audio decoder cannot start");
  }
  const int rate = context->sample_rate;
  const int channels = context->ch_layout.nb_channels;
  // Checked while still signed, so a negative or zero rate is refused before the casts to
  // unsigned. Configure applies the same limits to each frame, whose values may differ from the
  // header's.
  if (rate < static_cast<int>(kMinTrackRate) || rate > static_cast<int>(kMaxTrackRate) ||
      channels < 1 || channels > static_cast<int>(kMaxTrackChannels)) {
    avcodec_free_context(&context);
    return fail(fmt::format("{} Hz with {} channels is outside {} to {} Hz and 1 to {} channels",
                            rate, channels, kMinTrackRate, kMaxTrackRate, kMaxTrackChannels));
  }
  // From here the decoder owns io, format and context. Calling fail after this would free them a
  // second time, which is why the check below returns null by itself.
  auto decoder = std::make_unique<FfmpegDecoder>(std::move(source), io, format, context, stream,
                                                 static_cast<uint32_t>(rate),
                                                 channels == 1 ? 1u : 2u, messages);
  if (!decoder->ready()) {
    *why = "out of memory";
    return nullptr;
  }
  return decoder;
}

}  // namespace

// The callback is one setting for the whole process, so call_once keeps threads that open files at
// the same time from setting it twice.
void RouteLibraryLog() {
  static std::once_flag routed;
  std::call_once(routed, [] { av_log_set_callback(&LibraryLog); });
}

// The size test comes first, so a full set takes no more entries. With max_kinds 3, the kinds A,
// A, B, C, D give kLog, kDrop, kLog, kLogLast, kDrop. The format is stored as a string, so equal
// texts at different addresses are one kind.
LibraryMessages::Verdict LibraryMessages::Note(int level, const char* format) {
  std::lock_guard lock(mutex_);
  if (kinds_.size() >= max_kinds_ || !kinds_.emplace(level, format).second) return Verdict::kDrop;
  return kinds_.size() == max_kinds_ ? Verdict::kLogLast : Verdict::kLog;
}

std::unique_ptr<TrackDecoder> TrackDecoder::OpenFile(const std::filesystem::path& path,
                                                     std::string* why, LibraryMessages* messages) {
  // A FIFO or a device would block the player or never end. The open does not wait for a FIFO's
  // writer, and what was opened is the file checked.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    *why = errno == ENOENT ? "not a regular file" : std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    *why = "not a regular file";
    return nullptr;
  }
  // O_NONBLOCK was needed only for the open; it is taken off again so that the reads are ordinary
  // blocking ones.
  const int flags = ::fcntl(descriptor, F_GETFL);
  std::FILE* file = flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0
                        ? nullptr
                        : ::fdopen(descriptor, "rb");
  // Until fdopen succeeds the descriptor is still ours to close. The error text is taken before
  // the close, which may change errno. On success the FILE owns the descriptor, and FileSource
  // closes both.
  if (file == nullptr) {
    *why = std::strerror(errno);
    ::close(descriptor);
    return nullptr;
  }
  return Open(std::make_unique<FileSource>(file), why, messages);
}

std::unique_ptr<TrackDecoder> TrackDecoder::OpenBytes(std::span<const uint8_t> bytes,
                                                      std::string* why, LibraryMessages* messages) {
  return Open(std::make_unique<MemorySource>(bytes), why, messages);
}

}  // namespace fwk::music
