// tests/support/music_files.h: music files as a player keeps them (WAV, FLAC, Ogg Vorbis, MP3),
// made by libsndfile from 16-bit samples, for the Visualiser player's tests, walk and benchmark.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace fwk::test {

enum class MusicForm { kWav, kFlac, kOgg, kMp3 };

inline const char* MusicExtension(MusicForm form) {
  switch (form) {
    case MusicForm::kWav:
      return ".wav";
    case MusicForm::kFlac:
      return ".flac";
    case MusicForm::kOgg:
      return ".ogg";
    case MusicForm::kMp3:
      return ".mp3";
  }
  return "";
}

// Frame f, channel c holds value(f, c). False when libsndfile could not write it.
inline bool WriteMusicFile(const std::filesystem::path& path, MusicForm form, uint32_t rate,
                           uint32_t channels, uint32_t frames,
                           const std::function<int16_t(uint32_t, uint32_t)>& value) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = static_cast<int>(channels);
  switch (form) {
    case MusicForm::kWav:
      info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
      break;
    case MusicForm::kFlac:
      info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
      break;
    case MusicForm::kOgg:
      info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
      break;
    case MusicForm::kMp3:
      info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
      break;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  constexpr uint32_t kChunk = 4096;
  std::vector<int16_t> chunk(size_t{kChunk} * channels);
  bool ok = true;
  for (uint32_t start = 0; start < frames && ok; start += kChunk) {
    const uint32_t count = std::min(kChunk, frames - start);
    for (uint32_t f = 0; f < count; ++f) {
      for (uint32_t c = 0; c < channels; ++c) chunk[size_t{f} * channels + c] = value(start + f, c);
    }
    ok = sf_writef_short(file, chunk.data(), count) == count;
  }
  return sf_close(file) == 0 && ok;
}

// Frame f as two channels that name it exactly after 16-bit decoding: (f mod 30000) + 1 on the
// left, -((f / 30000) + 1) on the right, so silence is never taken for a frame.
inline int16_t CountingSample(uint32_t frame, uint32_t channel) {
  return channel == 0 ? static_cast<int16_t>(frame % 30000 + 1)
                      : static_cast<int16_t>(-static_cast<int32_t>(frame / 30000 + 1));
}

// The frame a decoded left/right pair of CountingSample stands for; -1 for anything else.
inline int64_t CountedFrame(float left, float right) {
  const auto low = static_cast<int64_t>(left * 32768.0f);
  const auto high = static_cast<int64_t>(-right * 32768.0f);
  if (low < 1 || low > 30000 || high < 1 || static_cast<float>(low) != left * 32768.0f) return -1;
  return (high - 1) * 30000 + (low - 1);
}

}  // namespace fwk::test
