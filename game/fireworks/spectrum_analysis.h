// game/fireworks/spectrum_analysis.h: how the Visualiser hears the music. A block of 512 floats
// (256 frames of interleaved stereo) gives a loudness level and a 128-entry magnitude spectrum of
// its first channel; both are folded, smoothed, into the game object's writer slot, which the
// Visualiser reads once a frame after flipping the slot index. Two writers run the same
// analysis: the Visualiser's music callback on the main thread and the spectrum tap effect on the
// audio engine's thread, which is why the slot index, the levels and the bins are atomics.
//
// The transform is Sorensen's in-place split-radix real FFT scaled by 1/n, in single precision
// throughout, with no window; its result is half-complex: Re X(k) at k for k <= n/2, Im X(k) at
// n - k. Magnitude entry k is G |X(k)| for 1 <= k < n/2 (G the module's spectrum gain); entry 0
// is always 0, so band i of the spectrum is transform bin i.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace game {

class GameInstance;

inline constexpr int32_t kSpectrumBlockFloats = 512;
inline constexpr int32_t kSpectrumBins = 128;
inline constexpr float kSpectrumSmoothing = 0.5f;

// One slot's smoothed magnitudes: bin i is transform bin i of the first channel.
using SpectrumBins = std::array<std::atomic<float>, kSpectrumBins>;

// The level of the first `count` samples: sqrt of the mean of the squares.
void ComputeRmsLevel(int32_t count, const float* samples, float* level);
// destination[i] = source[2i] for i below count / 2.
void ExtractFirstChannel(const float* source, float* destination, int32_t count);
// n a power of two.
void FftInPlace(float* data, int32_t n);
// Transforms `data` in place and writes n / 2 magnitudes.
void ComputeMagnitudeSpectrum(float* data, float* magnitudes, int32_t n);

// One block of 512 interleaved stereo floats into the writer slot (1 - spectrumSlot): the level
// and the bins, each the mean of what it held and the new value; then the ready flag. It is the
// Visualiser's music callback and the spectrum tap's analysis alike.
void AnalyseMusicSamples(const float* samples);
// bins[i] = (bins[i] + magnitudes[i]) x 0.5 in the writer slot of `owner`.
void UpdateSpectrumBands(GameInstance& owner, const float* magnitudes);

}  // namespace game
