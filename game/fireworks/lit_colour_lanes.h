// game/fireworks/lit_colour_lanes.h: EncodeLitColour on the four channels held as the lanes red,
// green, blue, alpha of one SSE2 register, for the lit sprites' per-sprite loops.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace game {

// Per lane: 255 x value x gain; 0 unless above 0 (a NaN too), 255 above 255, else the nearest
// integer (no fraction is left once 2^23 is added, rounded as NearbyIntFloat rounds it).
inline uint32_t EncodeLitColourLanes(__m128 colour, __m128 gain) {
  const __m128 scaled = _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(255.0f), colour), gain);
  const __m128 bias = _mm_set1_ps(8388608.0f);
  const __m128i whole = _mm_cvttps_epi32(_mm_sub_ps(_mm_add_ps(scaled, bias), bias));
  const __m128i positive = _mm_castps_si128(_mm_cmpgt_ps(scaled, _mm_setzero_ps()));
  const __m128i over = _mm_castps_si128(_mm_cmpgt_ps(scaled, _mm_set1_ps(255.0f)));
  const __m128i channels = _mm_or_si128(_mm_and_si128(over, _mm_set1_epi32(255)),
                                        _mm_andnot_si128(over, _mm_and_si128(positive, whole)));
  // Lanes red, green, blue, alpha into the word alpha, red, green, blue.
  const __m128i ordered = _mm_shuffle_epi32(channels, _MM_SHUFFLE(3, 0, 1, 2));
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(ordered, ordered), _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
}

}  // namespace game
#endif
