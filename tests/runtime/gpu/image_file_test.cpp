/*
 * Sends RGBA pixels out through WritePngFile and back through ReadImageFile, and checks that
 * impossible sizes and paths are refused. Each test works in its own temporary folder.
 */
#include "runtime/gpu/image_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace loom::gpu {
namespace {

TEST(WritePngFileTest, APictureWrittenReadsBackPixelForPixel) {
  fwk::test::TempFolder folder;
  std::vector<uint8_t> rgba(5 * 3 * 4);
  // Multiples of 7 modulo 256 do not repeat within these 60 bytes, so swapped channels or rows
  // would show.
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
  // 4 by 5 pixels need 80 bytes and only 64 are given.
  EXPECT_FALSE(WritePngFile(folder.path() / "short.png", 4, 5, rgba, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "short.png"));
  EXPECT_FALSE(WritePngFile(folder.path() / "absent" / "f.png", 4, 4, rgba, &error));
  // The error pointer may be null, even when writing fails.
  EXPECT_FALSE(WritePngFile(folder.path() / "empty.png", 0, 0, {}, nullptr));
}

}  // namespace
}  // namespace loom::gpu
