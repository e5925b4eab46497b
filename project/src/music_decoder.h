// project/src/music_decoder.h: the user's music files decoded for the Visualiser's player: the
// first audio stream of a music container FFmpeg reads, as interleaved 32-bit floats at the file's
// own rate (the player resamples), mono as mono and every other layout as a stereo downmix. A
// file whose rate or layout changes midway (chained Ogg, joined MP3s) is followed to its end. The
// bytes come only from the file or buffer given: a container that names other files or addresses
// (playlists, concatenations) is refused, and so is every further open, so a picked file never
// reaches past itself.
//
// FFmpeg's own messages go to the log ("core"), at their own levels, never to standard error:
// each kind once a file (a LibraryMessages the caller keeps across opens of the file), and no
// more than a few kinds a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fwk::music {

// What the player takes: outside these a file "could not decode".
inline constexpr uint32_t kMinTrackRate = 8000;
inline constexpr uint32_t kMaxTrackRate = 384000;
inline constexpr uint32_t kMaxTrackChannels = 8;

// The extensions of the files the decoder plays, as the picker's filter lists them.
inline constexpr const char* kMusicExtensions[] = {"mp3",  "mp2", "wav", "flac", "ogg", "oga",
                                                   "opus", "wma", "aac", "m4a",  "m4b"};

// What FFmpeg has said about one file. The first message of each kind (its level and format) is
// logged, up to `max_kinds` kinds; the one that reaches the limit says that the rest are left out.
class LibraryMessages {
 public:
  explicit LibraryMessages(std::string name, size_t max_kinds = 8)
      : name_(std::move(name)), max_kinds_(max_kinds) {}
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

  enum class Verdict { kLog, kLogLast, kDrop };
  Verdict Note(int level, const char* format);
  const std::string& name() const { return name_; }

 private:
  const std::string name_;
  const size_t max_kinds_;
  std::mutex mutex_;
  std::set<std::pair<int, std::string>> kinds_;
};

// Sends FFmpeg's messages to the log from now on (the first open does it too); once a process.
void RouteLibraryLog();

class TrackDecoder {
 public:
  virtual ~TrackDecoder() = default;

  // Null, with `why` set, when there is no audio stream this can decode within the limits.
  // FFmpeg's messages about the file count against `messages`, or when none is given, against
  // those of the whole run.
  static std::unique_ptr<TrackDecoder> OpenFile(const std::filesystem::path& path, std::string* why,
                                                LibraryMessages* messages = nullptr);
  // The bytes must outlive the decoder.
  static std::unique_ptr<TrackDecoder> OpenBytes(std::span<const uint8_t> bytes, std::string* why,
                                                 LibraryMessages* messages = nullptr);

  // Those of the frames the last Next handed out (the stream's first until then): 1 or 2
  // channels.
  uint32_t sample_rate() const { return sample_rate_; }
  uint32_t channels() const { return channels_; }

  // Replaces `samples` with the next decoded frames, interleaved (may be empty); false at the
  // end of the stream or on a read error.
  virtual bool Next(std::vector<float>& samples) = 0;

 protected:
  TrackDecoder(uint32_t sample_rate, uint32_t channels)
      : sample_rate_(sample_rate), channels_(channels) {}
  void SetShape(uint32_t sample_rate, uint32_t channels) {
    sample_rate_ = sample_rate;
    channels_ = channels;
  }

 private:
  uint32_t sample_rate_;
  uint32_t channels_;
};

}  // namespace fwk::music
