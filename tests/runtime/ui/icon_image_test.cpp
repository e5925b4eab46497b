/*
 * Checks that the decoder takes an image out of an icon file or a bare PNG and refuses damaged
 * input, and that a window accepts the result. The helpers build their own input: MakePng encodes
 * a square of one colour, and MakeIcon wraps such PNGs in an icon header and directory. The damage
 * cases start from one good icon and alter single fields, so they depend on the byte layout
 * MakeIcon writes.
 */
#include "runtime/ui/icon_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <vector>

#include "runtime/ui/window_sdl.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace loom::ui {
namespace {

// A square PNG of one colour.
std::vector<uint8_t> MakePng(uint32_t size, uint32_t rgba) {
  std::vector<uint8_t> pixels(size_t{size} * size * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // Red is in the top byte: 0x11223344 becomes 11, 22, 33, 44 in memory.
    pixels[i] = uint8_t(rgba >> 24);
    pixels[i + 1] = uint8_t(rgba >> 16);
    pixels[i + 2] = uint8_t(rgba >> 8);
    pixels[i + 3] = uint8_t(rgba);
  }
  png_image image;
  // libpng expects the structure zeroed, with only the version and the image description filled
  // in.
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = size;
  image.height = size;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t bytes = 0;
  // With no buffer the call only reports the size needed. The second call takes that size as the
  // room available and puts the length written in its place, hence the resize.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &bytes, 0, pixels.data(), 0, nullptr));
  std::vector<uint8_t> png(bytes);
  EXPECT_TRUE(png_image_write_to_memory(&image, png.data(), &bytes, 0, pixels.data(), 0, nullptr));
  png.resize(bytes);
  return png;
}

// Low byte first, as the icon format stores its numbers: 0x0102 is written as 02 01.
void PutLE16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    out.push_back(uint8_t(v >> (8 * i)));
  }
}

// An icon file holding the given images, as the executable's icon resource is laid out.
std::vector<uint8_t> MakeIcon(const std::vector<std::vector<uint8_t>>& images) {
  std::vector<uint8_t> icon;
  // The 6-byte header: a reserved zero, type 1 for an icon, and the number of images.
  PutLE16(icon, 0);
  PutLE16(icon, 1);
  PutLE16(icon, uint16_t(images.size()));
  // Image data starts behind the header and one 16-byte entry per image, at byte 54 for three
  // images.
  uint32_t offset = uint32_t(6 + 16 * images.size());
  for (const auto& image : images) {
    // Each entry claims the same dimensions whatever its PNG holds, so these fields cannot tell a
    // decoder which image is largest.
    icon.insert(icon.end(), {0, 0, 0, 0});  // 256 pixels, no palette
    PutLE16(icon, 1);
    PutLE16(icon, 32);
    PutLE32(icon, uint32_t(image.size()));
    PutLE32(icon, offset);
    offset += uint32_t(image.size());
  }
  // Has to follow the order of the entries, since their offsets were added up that way.
  for (const auto& image : images) {
    icon.insert(icon.end(), image.begin(), image.end());
  }
  return icon;
}

TEST(IconImageTest, PicksTheLargestImageOfAnIconFile) {
  // The largest image is in the middle, so taking simply the first or the last would fail.
  std::vector<uint8_t> icon =
      MakeIcon({MakePng(16, 0xFF0000FF), MakePng(48, 0x00FF00FF), MakePng(32, 0x0000FFFF)});
  std::optional<image::RgbaImage> image = DecodeIconImage(icon);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 48u);
  EXPECT_EQ(image->height, 48u);
  EXPECT_EQ(image->RgbaAt(10, 10), 0x00FF00FFu);
}

TEST(IconImageTest, ABarePngIsAnIconToo) {
  std::optional<image::RgbaImage> image = DecodeIconImage(MakePng(24, 0x11223344));
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 24u);
  // A pixel of the bottom row, so the last row has to be decoded too.
  EXPECT_EQ(image->RgbaAt(0, 23), 0x11223344u);
}

TEST(IconImageTest, DamagedFilesAreRefusedWithoutReadingOutside) {
  std::vector<uint8_t> good = MakeIcon({MakePng(16, 0xFF0000FF)});
  // Each change works on its own copy, so a case carries only its own damage.
  auto with = [&](auto change) {
    std::vector<uint8_t> bytes = good;
    change(bytes);
    return bytes;
  };
  // With one image the entry fills bytes 6 to 21 and the PNG starts at byte 22. Within the entry
  // the size is at 8 to 11 and the offset at 12 to 15.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"wrong type", with([](auto& b) { b[2] = 2; })},
      {"more entries than fit", with([](auto& b) { b[4] = 200; })},
      {"no entries", with([](auto& b) { b[4] = 0; })},
      {"image past the end", with([](auto& b) {
         // Raises the size to 65535, far more than the file holds.
         b[6 + 8] = 0xFF;
         b[6 + 9] = 0xFF;
       })},
      {"offset past the end", with([](auto& b) { b[6 + 15] = 0x7F; })},
      {"offset and size wrap around", with([](auto& b) {
         // Size and offset both become 0xFFFFFFFF, whose sum does not fit in 32 bits; a bounds
         // check adding them that way would work with a wrapped value.
         for (int i = 8; i < 16; ++i) b[6 + i] = 0xFF;
       })},
      {"image is not a PNG", with([](auto& b) { b[22] = 'X'; })},
      {"truncated PNG", std::vector<uint8_t>(good.begin(), good.end() - 20)},
      {"PNG signature only", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeIconImage(c.bytes).has_value());
  }
}

TEST(IconImageTest, ImagesBeyondTheLimitAreRefused) {
  // One pixel over the limit in both directions, in an otherwise valid PNG.
  EXPECT_FALSE(DecodePngImage(MakePng(kMaxIconImageDimension + 1, 0xFFFFFFFF)).has_value());
}

TEST(IconImageTest, WindowTakesTheIconAndRefusesGarbage) {
  testing::UseVideoDriver("offscreen");
  testing::WindowFixture fixture(64, 64, false);
  std::vector<uint8_t> icon = MakeIcon({MakePng(16, 0xFF0000FF), MakePng(256, 0x00FF00FF)});
  EXPECT_TRUE(fixture.window->SetIcon(icon.data(), icon.size()));
  const uint8_t garbage[] = {1, 2, 3};
  // Three bytes are shorter than the 6-byte header; the null pointer with size zero below is
  // refused as well.
  EXPECT_FALSE(fixture.window->SetIcon(garbage, sizeof(garbage)));
  EXPECT_FALSE(fixture.window->SetIcon(nullptr, 0));
}

}  // namespace
}  // namespace loom::ui
