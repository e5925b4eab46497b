/*
 * Compares NearbyIntFloat with std::nearbyint over a table of awkward floats, once in each of the
 * four rounding modes. RoundingCases builds the table, and the test sets the mode before both
 * calls so that they round under the same rule.
 */
#include "game/foundation/float_convert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <limits>
#include <vector>

namespace game {
namespace {

// Halves either side of zero and of small and large whole numbers, values just off them, signed
// zeros, the largest values with a fraction and the first without, infinities and a NaN.
std::vector<float> RoundingCases() {
  std::vector<float> cases = {0.0f,
                              -0.0f,
                              0.25f,
                              0.5f,
                              0.75f,
                              1.5f,
                              2.5f,
                              3.5f,
                              254.5f,
                              255.0f,
                              127.49999f,
                              8388607.5f,
                              8388608.0f,
                              8388609.0f,
                              1.0e30f,
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()};
  // k runs from 1 to 519 in steps of 7, so halves and whole numbers alternate: 0.5, 4, 7.5, 11.
  // Each brings its nearest float on either side.
  for (int k = 1; k < 520; k += 7) {
    const float half = static_cast<float>(k) * 0.5f;
    cases.push_back(half);
    cases.push_back(std::nextafter(half, 0.0f));
    cases.push_back(std::nextafter(half, 1000.0f));
  }
  // The size is taken before the loop because the loop appends to the same vector.
  const size_t positive = cases.size();
  for (size_t i = 0; i < positive; ++i) cases.push_back(-cases[i]);
  return cases;
}

TEST(NearbyIntFloatTest, MatchesTheLibraryBitForBitInEveryRoundingMode) {
  const std::vector<float> cases = RoundingCases();
  // The rounding mode outlives the test, so the old one is put back at the end.
  const int saved = std::fegetround();
  for (const int mode : {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    for (const float x : cases) {
      const float want = std::nearbyint(x);
      const float got = NearbyIntFloat(x);
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got)) << x;
      } else {
        // Comparing bits tells -0.0 from 0.0, which == does not: -0.25 rounded to nearest has to
        // give -0.0.
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want))
            << "mode " << mode << " value " << x << " gave " << got << " for " << want;
      }
    }
  }
  std::fesetround(saved);
}

}  // namespace
}  // namespace game
