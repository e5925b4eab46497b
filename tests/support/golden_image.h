// tests/support/golden_image.h: comparison of a rendered frame with a golden picture in
// tests/golden/. Colour only is compared: the game keeps its own values in a frame's alpha, which
// the display does not show, and goldens are written opaque so that any viewer shows them as the
// player sees them. A pixel differs when one of its colour channels differs by more than
// kGoldenChannelTolerance; a frame with more than kGoldenPixelFraction of its pixels differing
// fails, and the actual picture and a diff picture (differing pixels red over a grey copy of the
// golden) are written beside the test's log. A run with FWK_UPDATE_GOLDENS=1 writes the actual
// picture as the golden instead; such goldens are checked by eye before they are committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace fwk::test {

// The limits sit just above what identical runs differ by. Measured on the GL back end
// (llvmpipe) by writing every frame a golden check saw and comparing its colour with the golden:
// scene_composite_on, scene_composite_off, scene_wireframe, ui_text and ui_menu drawn six times
// each in their unit fixtures (four runs with one rasteriser thread, as ctest runs them, two with
// four), frame_1280x720 and title_english three times and title_german twice through the real
// executable (the goldens main held before, made by an earlier build, among them): 0 levels in
// 0 pixels, every time.
// One level is allowed for a driver's rounding, and a single pixel in 50000 (18 of a 1280 x 720
// frame, 1 of 320 x 240) for an edge sample. A 4-level shift of every channel, the outline term,
// the fog or the UI's second texture stage taken away each fails its golden (GoldenFaults/* in
// the scene and UI golden tests).
inline constexpr int kGoldenChannelTolerance = 1;
inline constexpr double kGoldenPixelFraction = 0.00002;
// Frames of the real executable's front end light the island's buildings a little differently
// from run to run (seen: up to 13 levels on the lit faces, in about 8 % of the frame, with the
// windows' own colours held still); their goldens allow 16 levels a channel. A label, a row, the
// water or a panel that is wrong differs by far more.
inline constexpr int kGameFrameChannelTolerance = 16;

struct GoldenComparison {
  uint64_t differing = 0;
  uint64_t total = 0;
  int largestDifference = 0;  // over the colour channels of all pixels
  std::vector<uint8_t> diff;  // RGBA, the golden's size
};

// Compares the colour of two RGBA pictures of one size.
GoldenComparison ComparePictures(uint32_t width, uint32_t height,
                                 const std::vector<uint8_t>& actual,
                                 const std::vector<uint8_t>& golden,
                                 int channelTolerance = kGoldenChannelTolerance);

// Whether a comparison stays within the limits above.
bool WithinGoldenLimits(const GoldenComparison& comparison);

// The picture with every alpha 255.
std::vector<uint8_t> Opaque(std::vector<uint8_t> rgba);

// The golden picture's path: tests/golden/<name>.png in the source tree.
std::filesystem::path GoldenPath(const std::string& name);

// `actual` (RGBA, width x height) compared with the golden `name`; nothing when the golden
// cannot be read or has another size (said in *error).
std::optional<GoldenComparison> CompareWithGolden(const std::string& name, uint32_t width,
                                                  uint32_t height,
                                                  const std::vector<uint8_t>& actual,
                                                  std::string* error,
                                                  int channelTolerance = kGoldenChannelTolerance);

// Checks `actual` (RGBA, width x height) against the golden `name`; writes the pictures a failure
// leaves into `outputFolder`.
::testing::AssertionResult MatchesGolden(const std::string& name, uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& actual,
                                         const std::filesystem::path& outputFolder,
                                         int channelTolerance = kGoldenChannelTolerance);

// For the fault checks: succeeds when `actual`, each colour channel raised by `shift` levels
// (saturating), lies beyond the limits of the golden `name`.
::testing::AssertionResult FailsGolden(const std::string& name, uint32_t width, uint32_t height,
                                       std::vector<uint8_t> actual, int shift = 0);

// Whether this run rewrites the goldens (FWK_UPDATE_GOLDENS=1).
bool UpdatingGoldens();

}  // namespace fwk::test
