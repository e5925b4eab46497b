/*
 * Holds a rendered RGBA frame up against a stored PNG and turns the outcome into a GoogleTest
 * verdict. MatchesGolden and FailsGolden both go through CompareWithGolden, which loads the
 * golden, insists on equal sizes and hands the pixels to ComparePictures; WithinGoldenLimits then
 * judges the count of differing pixels. In an updating run MatchesGolden writes the frame as the
 * golden and compares nothing.
 */
#include "tests/support/golden_image.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "runtime/image/image_file.h"

namespace fwk::test {

// Both buffers must hold at least width * height * 4 bytes, because they are indexed without a
// size check. With a tolerance of 1, a pixel whose channels are off by 1, 0 and 2 has a largest
// difference of 2 and counts once.
GoldenComparison ComparePictures(uint32_t width, uint32_t height,
                                 const std::vector<uint8_t>& actual,
                                 const std::vector<uint8_t>& golden, int channelTolerance) {
  GoldenComparison result;
  // The cast comes before the multiplication, so the product is formed in 64 bits.
  result.total = static_cast<uint64_t>(width) * height;
  result.diff.assign(result.total * 4, 0);
  for (uint64_t i = 0; i < result.total; ++i) {
    int largest = 0;
    for (uint64_t c = 0; c < 3; ++c) {
      largest = std::max(largest, std::abs(int{actual[i * 4 + c]} - int{golden[i * 4 + c]}));
    }
    // Taken before the tolerance test, so it also reports differences small enough to be allowed.
    result.largestDifference = std::max(result.largestDifference, largest);
    uint8_t* out = &result.diff[i * 4];
    if (largest > channelTolerance) {
      ++result.differing;
      out[0] = 255;
      out[1] = out[2] = 0;
    } else {
      // The weights 3, 6 and 1 add up to 10, so dividing by 20 halves the brightness, and 64 lifts
      // it: black gives 64 and white 2550 / 20 + 64 = 191. The grey always fits a byte.
      const uint8_t grey = static_cast<uint8_t>(
          (golden[i * 4] * 3 + golden[i * 4 + 1] * 6 + golden[i * 4 + 2]) / 20 + 64);
      out[0] = out[1] = out[2] = grey;
    }
    out[3] = 255;
  }
  return result;
}

// For 1280 x 720 the limit is 921600 * 0.00002 = 18.432, so 18 differing pixels pass and 19 fail.
bool WithinGoldenLimits(const GoldenComparison& comparison) {
  return static_cast<double>(comparison.differing) <=
         kGoldenPixelFraction * static_cast<double>(comparison.total);
}

std::vector<uint8_t> Opaque(std::vector<uint8_t> rgba) {
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  return rgba;
}

std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(FWK_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
}

// Only the exact text "1" turns updating on; an unset variable or any other value leaves the
// goldens alone.
bool UpdatingGoldens() {
  const char* update = std::getenv("FWK_UPDATE_GOLDENS");
  return update != nullptr && std::string_view(update) == "1";
}

std::optional<GoldenComparison> CompareWithGolden(const std::string& name, uint32_t width,
                                                  uint32_t height,
                                                  const std::vector<uint8_t>& actual,
                                                  std::string* error, int channelTolerance) {
  const std::filesystem::path golden = GoldenPath(name);
  std::string readError;
  const std::optional<loom::image::RgbaImage> expected =
      loom::image::ReadImageFile(golden, &readError);
  if (!expected) {
    *error = "no golden " + golden.string() + " (" + readError + ")";
    return std::nullopt;
  }
  // Must come before ComparePictures, which walks both buffers with one width and height.
  if (expected->width != width || expected->height != height) {
    *error = "the golden is " + std::to_string(expected->width) + " x " +
             std::to_string(expected->height) + ", the frame " + std::to_string(width) + " x " +
             std::to_string(height);
    return std::nullopt;
  }
  return ComparePictures(width, height, actual, expected->rgba, channelTolerance);
}

::testing::AssertionResult MatchesGolden(const std::string& name, uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& actual,
                                         const std::filesystem::path& outputFolder,
                                         int channelTolerance) {
  const std::filesystem::path golden = GoldenPath(name);
  std::string error;
  // Decided before any golden is read, so a golden that does not exist yet can be created this
  // way.
  if (UpdatingGoldens()) {
    if (!loom::image::WritePngFile(golden, width, height, Opaque(actual), &error)) {
      return ::testing::AssertionFailure() << "cannot write " << golden << ": " << error;
    }
    return ::testing::AssertionSuccess() << "rewrote " << golden;
  }
  const std::filesystem::path actualPath = outputFolder / (name + "_actual.png");
  const std::optional<GoldenComparison> c =
      CompareWithGolden(name, width, height, actual, &error, channelTolerance);
  // Without a comparison there is no diff picture, so just the frame is saved.
  if (!c) {
    loom::image::WritePngFile(actualPath, width, height, Opaque(actual));
    return ::testing::AssertionFailure() << error << "; the frame is in " << actualPath
                                         << " (FWK_UPDATE_GOLDENS=1 makes it the golden)";
  }
  if (WithinGoldenLimits(*c)) return ::testing::AssertionSuccess();
  const std::filesystem::path diffPath = outputFolder / (name + "_diff.png");
  loom::image::WritePngFile(actualPath, width, height, Opaque(actual));
  loom::image::WritePngFile(diffPath, width, height, c->diff);
  return ::testing::AssertionFailure()
         << c->differing << " of " << c->total << " pixels differ from " << golden << " (by up to "
         << c->largestDifference << " levels); see " << actualPath << " and " << diffPath;
}

::testing::AssertionResult FailsGolden(const std::string& name, uint32_t width, uint32_t height,
                                       std::vector<uint8_t> actual, int shift) {
  // Every fourth byte is alpha and stays as it is. A channel at 253 raised by 4 stops at 255, so
  // it moves by 2 levels only.
  for (size_t i = 0; i < actual.size(); ++i) {
    if (i % 4 != 3) actual[i] = static_cast<uint8_t>(std::min(255, actual[i] + shift));
  }
  std::string error;
  const std::optional<GoldenComparison> c = CompareWithGolden(name, width, height, actual, &error);
  // A golden that is missing or of another size fails the check too, so a fault never counts as
  // caught when nothing was compared.
  if (!c) return ::testing::AssertionFailure() << error;
  // The verdict is the reverse of MatchesGolden's: staying within the limits is the failure here.
  auto result =
      WithinGoldenLimits(*c) ? ::testing::AssertionFailure() : ::testing::AssertionSuccess();
  return result << c->differing << " of " << c->total << " pixels differ from " << name
                << " by up to " << c->largestDifference << " levels";
}

}  // namespace fwk::test
