/*
 * Turns a block of two-channel music samples into a smoothed loudness level and smoothed frequency
 * bins. AnalyseMusicSamples takes the RMS of the whole block, then sends the first channel through
 * the transform and the magnitudes into UpdateSpectrumBands. Both results go to the slot that
 * `spectrumSlot` does not name, and the slot is not switched here. The relaxed atomics keep each
 * value whole but promise no order between values.
 */
#include "game/fireworks/spectrum_analysis.h"

#include <cmath>
#include <utility>

#include "game/flow/game_instance.h"
#include "game/module_data.h"

namespace game {
namespace {

constexpr float kTwoPi = 6.28318548f;

// n & (n - 1) clears the lowest set bit, so nothing is left of 8 while 6 leaves 4.
bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

}  // namespace

// The sizes are the callers' constants, but a level or bin that once turns NaN stays NaN in the
// smoothed buffers for the rest of the run: a size the routines cannot serve gives zeros.
void ComputeRmsLevel(int32_t count, const float* samples, float* level) {
  if (count <= 0) {
    *level = 0.0f;
    return;
  }
  float sum = 0.0f;
  for (int32_t i = 0; i < count; ++i) sum = std::fma(samples[i], samples[i], sum);
  *level = std::sqrt(sum / static_cast<float>(count));
}

// `count` is the length of the interleaved source, so the destination receives half as many: 8
// floats copy indices 0, 2, 4 and 6.
void ExtractFirstChannel(const float* source, float* destination, int32_t count) {
  for (int32_t i = 0; i < count / 2; ++i) destination[i] = source[2 * i];
}

// Split-radix transform of real input, done in place. Afterwards x[0] holds the constant part,
// x[k] the real part of bin k up to n / 2, and x[n - k] the imaginary part that goes with it.
void FftInPlace(float* x, int32_t n) {
  if (!IsPowerOfTwo(n)) {
    for (int32_t i = 0; i < n; ++i) x[i] = 0.0f;
    return;
  }
  // Bit reversal.
  for (int32_t i = 0, j = 0; i < n - 1; ++i) {
    if (i < j) std::swap(x[i], x[j]);
    // Adds one to j from the top bit down: for n = 8 it runs 0, 4, 2, 6, 1, 5, 3, 7. The outer
    // loop ends before the last index, since with every bit of j set k would fall to 0 and this
    // loop would never finish.
    int32_t k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  // Length-two butterflies.
  for (int32_t start = 0, step = 4; start < n - 1;) {
    // Not every pair is due: for n = 16 the passes start at 0, 4, 8 and 12, then at 6. The
    // remaining samples enter in the longer stages, whose block and step follow the same pattern.
    for (int32_t i = start; i < n - 1; i += step) {
      const float t = x[i];
      x[i] = t + x[i + 1];
      x[i + 1] = t - x[i + 1];
    }
    step *= 2;
    start = step - 2;
    step *= 2;
  }
  const float r = 1.0f / static_cast<float>(std::sqrt(2.0));
  // L-shaped butterflies, one stage per length.
  for (int32_t length = 4; length <= n; length *= 2) {
    const int32_t q = length / 4;
    const int32_t h = length / 8;
    const float angle_step = kTwoPi / static_cast<float>(length);
    for (int32_t block = 0, step = 2 * length; block < n;) {
      for (int32_t b = block; b < n; b += step) {
        int32_t i1 = b;
        int32_t i2 = i1 + q;
        int32_t i3 = i2 + q;
        int32_t i4 = i3 + q;
        float t1 = x[i4] + x[i3];
        x[i4] = x[i4] - x[i3];
        x[i3] = x[i1] - t1;
        x[i1] = x[i1] + t1;
        // At length 4 the quarter is a single element. Longer blocks also have a middle element,
        // whose 45-degree twiddle has equal sine and cosine, hence the one factor r.
        if (q != 1) {
          const int32_t i0 = i1 + h;
          i2 += h;
          i3 += h;
          i4 += h;
          t1 = (x[i3] + x[i4]) * r;
          const float t2 = (x[i3] - x[i4]) * r;
          x[i4] = x[i2] - t1;
          x[i3] = -x[i2] - t1;
          x[i2] = x[i0] - t2;
          x[i0] = x[i0] + t2;
        }
      }
      step *= 2;
      block = step - length;
      step *= 2;
    }
    // The zero angle was handled above, so j starts at 2; lengths 4 and 8 have nothing to do here.
    for (int32_t j = 2; j <= h; ++j) {
      const float a = static_cast<float>(j - 1) * angle_step;
      const float a3 = 3.0f * a;
      const float c1 = static_cast<float>(std::cos(static_cast<double>(a)));
      const float s1 = static_cast<float>(std::sin(static_cast<double>(a)));
      const float c3 = static_cast<float>(std::cos(static_cast<double>(a3)));
      const float s3 = static_cast<float>(std::sin(static_cast<double>(a3)));
      for (int32_t block = 0, step = 2 * length; block < n;) {
        for (int32_t b = block; b < n; b += step) {
          const int32_t i1 = b + j - 1;
          const int32_t i2 = i1 + q;
          const int32_t i3 = i2 + q;
          const int32_t i4 = i3 + q;
          // Indices i5 to i8 mirror i1 to i4 within their quarters. The symmetry of a real
          // signal's spectrum lets one pass finish both.
          const int32_t i5 = b + q - j + 1;
          const int32_t i6 = i5 + q;
          const int32_t i7 = i6 + q;
          const int32_t i8 = i7 + q;
          const float t1 = x[i3] * c1 + x[i7] * s1;
          const float t2 = x[i7] * c1 - x[i3] * s1;
          const float t3 = x[i4] * c3 + x[i8] * s3;
          const float t4 = x[i8] * c3 - x[i4] * s3;
          const float t5 = t1 + t3;
          const float t6 = t2 + t4;
          const float d3 = t1 - t3;
          const float d4 = t2 - t4;
          // Every index is read before it is written.
          x[i8] = x[i6] + t6;
          x[i3] = t6 - x[i6];
          x[i4] = x[i2] - d3;
          x[i7] = -x[i2] - d3;
          x[i6] = x[i1] - t5;
          x[i1] = x[i1] + t5;
          x[i2] = x[i5] + d4;
          x[i5] = x[i5] - d4;
        }
        step *= 2;
        block = step - length;
        step *= 2;
      }
    }
  }
  // Dividing by n makes the result independent of the block length: a constant input of 1 gives
  // x[0] = 1.
  const float scale = 1.0f / static_cast<float>(n);
  for (int32_t i = 0; i < n; ++i) x[i] *= scale;
}

// Overwrites `data` with its transform and writes n / 2 magnitudes. Bin 0 stays 0, so a constant
// offset in the samples does not show.
void ComputeMagnitudeSpectrum(float* data, float* magnitudes, int32_t n) {
  FftInPlace(data, n);
  const float gain = md::Data().kSpectrumGain;
  for (int32_t k = 0; k < n / 2; ++k) magnitudes[k] = 0.0f;
  for (int32_t k = 1; k < n / 2; ++k) {
    const float re = data[k];
    // For n = 8, bin 3 pairs data[3] with data[5].
    const float im = data[n - k];
    float m = re * re;
    m = std::fma(im, im, m);
    magnitudes[k] = std::sqrt(m) * gain;
  }
}

void AnalyseMusicSamples(const float* samples) {
  GameInstance& game = Game();
  float level = 0.0f;
  ComputeRmsLevel(kSpectrumBlockFloats, samples, &level);
  std::atomic<float>& slot = game.spectrumLevels[static_cast<size_t>(
      (1 - game.spectrumSlot.load(std::memory_order_relaxed)) & 1)];
  // Old and new are added, then scaled: with a factor of 0.5, an old 0.4 and a new 0.8 store 0.6.
  // Load and store are separate steps, so this relies on a single writer.
  slot.store((slot.load(std::memory_order_relaxed) + level) * kSpectrumSmoothing,
             std::memory_order_relaxed);
  std::array<float, kSpectrumBlockFloats / 2> mono;
  ExtractFirstChannel(samples, mono.data(), kSpectrumBlockFloats);
  // ComputeMagnitudeSpectrum fills a quarter of kSpectrumBlockFloats and UpdateSpectrumBands reads
  // kSpectrumBins, so the two sizes have to agree.
  std::array<float, kSpectrumBins> magnitudes;
  ComputeMagnitudeSpectrum(mono.data(), magnitudes.data(), kSpectrumBlockFloats / 2);
  UpdateSpectrumBands(game, magnitudes.data());
}

void UpdateSpectrumBands(GameInstance& owner, const float* magnitudes) {
  const int32_t writer = (1 - owner.spectrumSlot.load(std::memory_order_relaxed)) & 1;
  SpectrumBins* bins = owner.spectrumBins[static_cast<size_t>(writer)].get();
  // Without a bin array the bands are skipped, though the caller has already stored the level.
  if (bins == nullptr) return;
  for (int32_t i = 0; i < kSpectrumBins; ++i) {
    std::atomic<float>& bin = (*bins)[static_cast<size_t>(i)];
    bin.store((bin.load(std::memory_order_relaxed) + magnitudes[i]) * kSpectrumSmoothing,
              std::memory_order_relaxed);
  }
}

}  // namespace game
