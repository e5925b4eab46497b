#include "runtime/image/image_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace loom::image {
namespace {

TEST(WritePngFileTest, APictureWrittenReadsBackPixelForPixel) {
  fwk::test::TempFolder folder;
  std::vector<uint8_t> rgba(5 * 3 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7);
  const auto path = folder.path() / "picture.png";
  std::string error;
  ASSERT_TRUE(WritePngFile(path, 5, 3, rgba, &error)) << error;
  const auto image = ReadImageFile(path, &error);
  ASSERT_TRUE(image.has_value()) << error;
  EXPECT_EQ(image->width, 5u);
  EXPECT_EQ(image->height, 3u);
  EXPECT_EQ(image->rgba, rgba);
}

// A size that disagrees with the pixels writes nothing, and neither does a folder that is not
// there.
TEST(WritePngFileTest, WhatCannotBeWrittenIsRefusedWithAReason) {
  fwk::test::TempFolder folder;
  const std::vector<uint8_t> rgba(4 * 4 * 4, 0x80);
  std::string error;
  EXPECT_FALSE(WritePngFile(folder.path() / "short.png", 4, 5, rgba, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "short.png"));
  EXPECT_FALSE(WritePngFile(folder.path() / "absent" / "f.png", 4, 4, rgba, &error));
  EXPECT_FALSE(WritePngFile(folder.path() / "empty.png", 0, 0, {}, nullptr));
}

// The one decoder's limits: a stream that is no PNG, a damaged one and a picture past the
// caller's side limit are refused with a reason; the limit itself still decodes.
TEST(DecodePngTest, RefusesWhatIsNotAPictureWithinTheLimit) {
  const std::vector<uint8_t> rgba(6 * 2 * 4, 0x40);
  const std::vector<uint8_t> png = EncodePng(6, 2, rgba);
  ASSERT_FALSE(png.empty());
  std::vector<uint8_t> damaged = png;
  damaged.resize(damaged.size() / 2);
  std::vector<uint8_t> not_png = png;
  not_png[1] = 'X';
  struct Case {
    const char* name;
    const std::vector<uint8_t>& bytes;
    uint32_t max_side;
    bool decodes;
  } const cases[] = {
      {"at the limit", png, 6, true},
      {"past the limit", png, 5, false},
      {"damaged", damaged, 64, false},
      {"not a PNG", not_png, 64, false},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::optional<RgbaImage> image = DecodePng(c.bytes, c.max_side, &error);
    EXPECT_EQ(image.has_value(), c.decodes) << c.name;
    EXPECT_EQ(error.empty(), c.decodes) << c.name << ": " << error;
    if (image) {
      EXPECT_EQ(image->rgba, rgba) << c.name;
    }
  }
}

// A file larger than any picture within the side limit could be (a picture with gigabytes after
// its end) is refused by its size before it is read; one within it reads as its picture.
TEST(ReadImageFileTest, AFileLargerThanAnyPictureWithinTheLimitIsRefusedUnread) {
  fwk::test::TempFolder folder;
  const std::vector<uint8_t> rgba(16 * 16 * 4, 0x40);
  const std::vector<uint8_t> png = EncodePng(16, 16, rgba);
  ASSERT_FALSE(png.empty());
  const uint64_t bound = 16 * 16 * 4 / 8 * 9 + (uint64_t{1} << 20);
  for (const uint64_t size : {bound, bound + 1}) {
    const auto path = folder.path() / ("padded" + std::to_string(size) + ".png");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    std::filesystem::resize_file(path, size);
    std::string error;
    const std::optional<RgbaImage> image = ReadImageFile(path, &error, 16);
    if (size == bound) {
      ASSERT_TRUE(image.has_value()) << error;
      EXPECT_EQ(image->rgba, rgba);
    } else {
      EXPECT_FALSE(image.has_value());
      EXPECT_NE(error.find("larger than " + std::to_string(bound) + " bytes"), std::string::npos)
          << error;
    }
  }
}

TEST(RgbaImageTest, PixelsReadInEitherColourOrderAndZeroOutside) {
  RgbaImage image;
  image.width = 2;
  image.height = 1;
  image.rgba = {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD};
  EXPECT_TRUE(image.IsValid());
  EXPECT_EQ(image.RgbaAt(1, 0), 0xAABBCCDDu);
  EXPECT_EQ(image.ArgbAt(0, 0), 0x44112233u);
  EXPECT_EQ(image.ArgbAt(2, 0), 0u);
  EXPECT_EQ(image.RgbaAt(0, 1), 0u);
  image.rgba.pop_back();  // a short buffer reads as nothing there, never past its end
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.RgbaAt(1, 0), 0u);
}

}  // namespace
}  // namespace loom::image
