// tests/support/golden_image.h: comparison of a rendered frame with a golden picture in
// tests/golden/. A pixel differs when one of its channels differs by more than 16; a frame with
// more than 0.25 % differing pixels fails, and the actual picture and a diff picture (differing
// pixels red over a grey copy of the golden) are written beside the test's log. A run with
// FWK_UPDATE_GOLDENS=1 writes the actual picture as the golden instead; such goldens are checked
// by eye before they are committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace fwk::test {

inline constexpr int kGoldenChannelTolerance = 16;
inline constexpr double kGoldenPixelFraction = 0.0025;

struct GoldenComparison {
  uint64_t differing = 0;
  uint64_t total = 0;
  std::vector<uint8_t> diff;  // RGBA, the golden's size
};

// Compares two RGBA pictures of one size.
GoldenComparison ComparePictures(uint32_t width, uint32_t height, const std::vector<uint8_t>& actual,
                                 const std::vector<uint8_t>& golden);

// The golden picture's path: tests/golden/<name>.png in the source tree.
std::filesystem::path GoldenPath(const std::string& name);

// Checks `actual` (RGBA, width x height) against the golden `name`; writes the pictures a failure
// leaves into `outputFolder`.
::testing::AssertionResult MatchesGolden(const std::string& name, uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& actual,
                                         const std::filesystem::path& outputFolder);

}  // namespace fwk::test
