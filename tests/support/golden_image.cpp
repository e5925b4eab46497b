#include "tests/support/golden_image.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "runtime/image/image_file.h"

namespace fwk::test {

GoldenComparison ComparePictures(uint32_t width, uint32_t height, const std::vector<uint8_t>& actual,
                                 const std::vector<uint8_t>& golden) {
  GoldenComparison result;
  result.total = static_cast<uint64_t>(width) * height;
  result.diff.assign(result.total * 4, 0);
  for (uint64_t i = 0; i < result.total; ++i) {
    bool differs = false;
    for (int c = 0; c < 4; ++c) {
      const int a = actual[i * 4 + static_cast<uint64_t>(c)];
      const int g = golden[i * 4 + static_cast<uint64_t>(c)];
      if (std::abs(a - g) > kGoldenChannelTolerance) differs = true;
    }
    uint8_t* out = &result.diff[i * 4];
    if (differs) {
      ++result.differing;
      out[0] = 255;
      out[1] = out[2] = 0;
    } else {
      const uint8_t grey = static_cast<uint8_t>(
          (golden[i * 4] * 3 + golden[i * 4 + 1] * 6 + golden[i * 4 + 2]) / 20 + 64);
      out[0] = out[1] = out[2] = grey;
    }
    out[3] = 255;
  }
  return result;
}

std::filesystem::path GoldenPath(const std::string& name) {
  return std::filesystem::path(FWK_SOURCE_DIR) / "tests" / "golden" / (name + ".png");
}

::testing::AssertionResult MatchesGolden(const std::string& name, uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& actual,
                                         const std::filesystem::path& outputFolder) {
  const std::filesystem::path golden = GoldenPath(name);
  const char* update = std::getenv("FWK_UPDATE_GOLDENS");
  std::string error;
  if (update != nullptr && std::string_view(update) == "1") {
    if (!loom::image::WritePngFile(golden, width, height, actual, &error)) {
      return ::testing::AssertionFailure() << "cannot write " << golden << ": " << error;
    }
    return ::testing::AssertionSuccess() << "rewrote " << golden;
  }
  const std::optional<loom::image::RgbaImage> expected = loom::image::ReadImageFile(golden, &error);
  const std::filesystem::path actualPath = outputFolder / (name + "_actual.png");
  if (!expected) {
    loom::image::WritePngFile(actualPath, width, height, actual);
    return ::testing::AssertionFailure()
           << "no golden " << golden << " (" << error << "); the frame is in " << actualPath
           << " (FWK_UPDATE_GOLDENS=1 makes it the golden)";
  }
  if (expected->width != width || expected->height != height) {
    loom::image::WritePngFile(actualPath, width, height, actual);
    return ::testing::AssertionFailure() << "the golden is " << expected->width << " x "
                                         << expected->height << ", the frame " << width << " x "
                                         << height;
  }
  const GoldenComparison c = ComparePictures(width, height, actual, expected->rgba);
  if (static_cast<double>(c.differing) <= kGoldenPixelFraction * static_cast<double>(c.total)) {
    return ::testing::AssertionSuccess();
  }
  const std::filesystem::path diffPath = outputFolder / (name + "_diff.png");
  loom::image::WritePngFile(actualPath, width, height, actual);
  loom::image::WritePngFile(diffPath, width, height, c.diff);
  return ::testing::AssertionFailure() << c.differing << " of " << c.total << " pixels differ from "
                                       << golden << "; see " << actualPath << " and " << diffPath;
}

}  // namespace fwk::test
