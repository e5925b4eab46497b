// tools/common/synthetic_audio.h: the sounds and songs of the synthetic data, generated so tests
// can find them. Sound k is a steady stereo tone at (k + 1) x 187.5 Hz, which is transform bin
// k + 1 of a 256-sample block at 48 kHz, a whole number of periods in every 256 frames so its
// loop is seamless; the one-shot sounds fade in and out over 64 frames, the looping ones (the
// loop voices and the sound slots) do not. A song is a soft tone with a click on every beat of
// 120 beats a minute, carrying its loop in a "smpl" chunk; its click on beat b starts at frame
// b x 24,000.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "tools/common/synthetic_songs.h"
#include "tools/common/wave_writer.h"

namespace tools {

inline constexpr uint32_t kSyntheticAudioRate = 48000;
inline constexpr uint32_t kSyntheticSoundFrames = 12288;  // 0.256 s
// The count-in sound runs the count-in's clock: it plays for 3 s, past the count-in's end.
inline constexpr int kSyntheticCountInSound = 65;
inline constexpr uint32_t kSyntheticCountInFrames = 144000;
inline constexpr uint32_t kSyntheticSoundFade = 64;
inline constexpr double kSyntheticSoundAmplitude = 0.25;
inline constexpr uint32_t kSyntheticBeatFrames = 24000;  // 120 beats a minute
inline constexpr uint32_t kSyntheticClickFrames = 64;

inline double SyntheticSoundFrequency(int index) { return (index + 1) * 187.5; }

// The sounds that play endless: the five loop voices (52 to 56) and the ten slots (66 to 75).
inline bool SyntheticSoundLoops(int index) {
  return (index >= 52 && index <= 56) || (index >= 66 && index <= 75);
}

inline uint32_t SyntheticSoundFrames(int index) {
  return index == kSyntheticCountInSound ? kSyntheticCountInFrames : kSyntheticSoundFrames;
}

inline std::vector<int16_t> SyntheticSoundSamples(int index) {
  const uint32_t frames = SyntheticSoundFrames(index);
  std::vector<int16_t> samples(size_t{frames} * 2);
  const double step = 2.0 * M_PI * SyntheticSoundFrequency(index) / kSyntheticAudioRate;
  for (uint32_t f = 0; f < frames; ++f) {
    double gain = kSyntheticSoundAmplitude;
    if (!SyntheticSoundLoops(index)) {
      const uint32_t edge = std::min(f, frames - 1 - f);
      if (edge < kSyntheticSoundFade) gain *= static_cast<double>(edge) / kSyntheticSoundFade;
    }
    const auto value = static_cast<int16_t>(std::lround(32767.0 * gain * std::sin(step * f)));
    samples[2 * f] = value;
    samples[2 * f + 1] = value;
  }
  return samples;
}

inline std::vector<uint8_t> SyntheticSoundFile(int index) {
  return WritePcmWave(2, kSyntheticAudioRate, SyntheticSoundSamples(index));
}

// The disc's music is at the console's rate; a song pack's, as the music players own mostly is,
// at 44.1 kHz, which the voices resample to the graph's rate.
inline constexpr uint32_t kSyntheticPackAudioRate = 44100;
inline uint32_t SyntheticSongRate(const SyntheticSong& song) {
  return song.groupId == 0 ? kSyntheticAudioRate : kSyntheticPackAudioRate;
}

inline uint32_t SyntheticSongFrames(const SyntheticSong& song) {
  return static_cast<uint32_t>(song.lengthSeconds * SyntheticSongRate(song));
}

inline std::pair<uint32_t, uint32_t> SyntheticSongLoop(const SyntheticSong& song) {
  return {static_cast<uint32_t>(song.loopStartSeconds * SyntheticSongRate(song)),
          static_cast<uint32_t>(song.loopEndSeconds * SyntheticSongRate(song))};
}

inline std::vector<int16_t> SyntheticSongSamples(const SyntheticSong& song) {
  const uint32_t rate = SyntheticSongRate(song);
  const uint32_t frames = SyntheticSongFrames(song);
  // The beat's clicks fall on the same times at either rate.
  const uint32_t beat =
      static_cast<uint32_t>(uint64_t{kSyntheticBeatFrames} * rate / kSyntheticAudioRate);
  std::vector<int16_t> samples(size_t{frames} * 2);
  const double step = 2.0 * M_PI * (220.0 + 27.5 * song.id) / rate;
  for (uint32_t f = 0; f < frames; ++f) {
    double value = 0.15 * std::sin(step * f);
    if (f % beat < kSyntheticClickFrames) value += (f % 2 == 0 ? 0.5 : -0.5);
    const auto sample = static_cast<int16_t>(std::lround(32767.0 * value));
    samples[2 * f] = sample;
    samples[2 * f + 1] = sample;
  }
  return samples;
}

inline std::vector<uint8_t> SyntheticSongFile(const SyntheticSong& song) {
  return WritePcmWave(2, SyntheticSongRate(song), SyntheticSongSamples(song),
                      SyntheticSongLoop(song));
}

}  // namespace tools
