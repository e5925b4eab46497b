// project/src/music_decoder.h: the user's music files decoded for the Visualiser's player: the
// first audio stream of a music container FFmpeg reads, as interleaved 32-bit floats at the file's
// own rate and channel count (the player resamples). The bytes come only from the file or buffer
// given: a container that names other files or addresses (playlists, concatenations) is refused,
// and so is every further open, so a picked file never reaches past itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace fwk::music {

// What the player takes: outside these a file "could not decode".
inline constexpr uint32_t kMinTrackRate = 8000;
inline constexpr uint32_t kMaxTrackRate = 384000;
inline constexpr uint32_t kMaxTrackChannels = 8;

class TrackDecoder {
 public:
  virtual ~TrackDecoder() = default;

  // Null, with `why` set, when there is no audio stream this can decode within the limits.
  static std::unique_ptr<TrackDecoder> OpenFile(const std::filesystem::path& path,
                                                std::string* why);
  // The bytes must outlive the decoder.
  static std::unique_ptr<TrackDecoder> OpenBytes(std::span<const uint8_t> bytes, std::string* why);

  uint32_t sample_rate() const { return sample_rate_; }
  uint32_t channels() const { return channels_; }

  // Replaces `samples` with the next decoded frames, interleaved (may be empty); false at the
  // end of the stream or on a read error.
  virtual bool Next(std::vector<float>& samples) = 0;

 protected:
  TrackDecoder(uint32_t sample_rate, uint32_t channels)
      : sample_rate_(sample_rate), channels_(channels) {}

 private:
  const uint32_t sample_rate_;
  const uint32_t channels_;
};

}  // namespace fwk::music
