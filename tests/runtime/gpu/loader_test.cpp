// The texture-from-file loader on PNG and JPEG files made here, and the effects runtime.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/effect.h"
#include "runtime/gpu/texture_loader.h"
#include "runtime/memory/endian.h"

namespace loom::gpu {
namespace {

// Each test gets a folder of its own and a device whose resolver looks names up in that folder.
// The helpers write pictures there, the loader opens them by bare name, and Texel looks at the
// result in the texture's memory.
class LoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so different tests do not see or delete each other's
    // files.
    dir_ = std::filesystem::temp_directory_path() /
           ("gpu-loader-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    DeviceConfig config;
    // The resolver captures a copy of the path rather than the fixture, so it does not depend on
    // the fixture's members.
    const auto root = dir_;
    config.resolvePath = [root](std::string_view name) { return root / std::string(name); };
    device_ = CreateDevice(std::move(config));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // RGBA rows: red rises along x, green along y, alpha falls along x.
  static std::vector<uint8_t> Gradient(uint32_t w, uint32_t h) {
    // Both sides must be at least 2, because the steps divide by w - 1 and h - 1. The extremes are
    // exact: at width 16, x = 15 gives red 255 and alpha 0.
    std::vector<uint8_t> rgba(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        uint8_t* p = &rgba[(size_t{y} * w + x) * 4];
        p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
        p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
        p[2] = 0x40;
        p[3] = static_cast<uint8_t>(255 - x * 255 / (w - 1));
      }
    }
    return rgba;
  }
  void WritePng(const std::string& name, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = w;
    png.height = h;
    png.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows are tightly packed. The ASSERT leaves only this
    // helper, so a test carries on after a failed write and then fails on loading.
    ASSERT_NE(
        png_image_write_to_file(&png, (dir_ / name).string().c_str(), 0, rgba.data(), 0, nullptr),
        0);
  }
  void WriteJpeg(const std::string& name, uint32_t w, uint32_t h,
                 const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> rgb;
    // JPEG has no alpha, so each fourth byte is dropped to match the three input components
    // declared below.
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
    }
    FILE* f = std::fopen((dir_ / name).string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error handler has to be in place before the compressor is created, since creation can
    // already report errors through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults are derived from the input colour space, so that must be set first; the quality
    // then adjusts the tables made here.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, which is what ends the loop.
    while (info.next_scanline < h) {
      JSAMPROW row = &rgb[size_t{info.next_scanline} * w * 3];
      jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing writes out the remaining data, so it must come before the file is closed.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(f);
  }
  // Finds a texel on the assumption that rows are tightly packed at each level. The row length
  // halves per level but never falls below 1: a 16-wide texture has 1 texel per row at level 4.
  static uint32_t Texel(const D3DBaseTexture* t, uint32_t x, uint32_t y, uint32_t level = 0) {
    uint32_t word;
    std::memcpy(&word,
                reinterpret_cast<const uint8_t*>(t->baseAddress) + TextureLevelOffset(*t, level) +
                    (size_t{y} * std::max(1u, t->width >> level) + x) * 4,
                4);
    return word;
  }

  std::filesystem::path dir_;
  std::unique_ptr<D3DDevice> device_;
};

TEST_F(LoaderTest, PngKeepsItsTexelsAndGetsAMipChain) {
  WritePng("spark.png", 16, 8, Gradient(16, 8));
  D3DTexture* t = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFile(device_.get(), "spark.png", &t), kOk);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 16u);
  EXPECT_EQ(t->height, 8u);
  // The chain runs 16x8, 8x4, 4x2, 2x1, 1x1, which makes five levels, the last being level 4.
  EXPECT_EQ(t->levels, 5u);
  EXPECT_EQ(t->format, kFormatARGB8Swapped);
  EXPECT_EQ(Texel(t, 0, 0), 0xFF000040u);   // alpha 255, red 0, green 0
  EXPECT_EQ(Texel(t, 15, 7), 0x00FFFF40u);  // alpha 0, red 255, green 255
  // The last level averages everything: red and alpha cross at the middle.
  const uint32_t last = Texel(t, 0, 0, 4);
  EXPECT_NEAR(static_cast<int>((last >> 16) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>(last >> 24), 128, 2);
}

TEST_F(LoaderTest, JpegDecodesWithinItsLossAndExResizes) {
  WriteJpeg("noise.dat", 32, 16, Gradient(32, 16));  // the name does not decide the format
  D3DTexture* t = nullptr;
  // Width and height 0 keep the picture's own 32 by 16, which the read of texel (31, 15) below
  // relies on.
  ASSERT_EQ(D3DXCreateTextureFromFileEx(device_.get(), "noise.dat", 0, 0, 1, 0, kFormatDXT5, 1,
                                        0xFFFFFFFFu, 0xFFFFFFFFu, 0, nullptr, nullptr, &t),
            kOk);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->levels, 1u);
  EXPECT_EQ(t->format, kFormatARGB8Swapped);  // compressed formats are kept as 8:8:8:8
  // In the source this corner has red and green 255 but alpha 0, so an alpha of 0xFF shows that
  // the decoder supplied it. The tolerance of 6 allows for the loss at quality 95.
  const uint32_t corner = Texel(t, 31, 15);
  EXPECT_EQ(corner >> 24, 0xFFu);  // JPEG has no alpha
  EXPECT_NEAR(static_cast<int>((corner >> 16) & 0xFF), 255, 6);
  EXPECT_NEAR(static_cast<int>((corner >> 8) & 0xFF), 255, 6);
  EXPECT_NEAR(static_cast<int>(corner & 0xFF), 0x40, 6);

  D3DTexture* small = nullptr;
  // A size that is given scales the picture instead of keeping its own.
  ASSERT_EQ(D3DXCreateTextureFromFileEx(device_.get(), "noise.dat", 8, 4, 1, 0, kFormatARGB8, 1, 0,
                                        0, 0, nullptr, nullptr, &small),
            kOk);
  EXPECT_EQ(small->width, 8u);
  EXPECT_EQ(small->format, kFormatARGB8);
}

TEST_F(LoaderTest, MissingDamagedAndRefusedFilesFail) {
  // Starts from a non-null value, so the null check below proves that a failed load clears the
  // pointer.
  D3DTexture* t = reinterpret_cast<D3DTexture*>(uintptr_t{1});
  EXPECT_EQ(D3DXCreateTextureFromFile(device_.get(), "absent.png", &t), kFileNotFound);
  EXPECT_EQ(t, nullptr);
  WritePng("good.png", 4, 4, Gradient(4, 4));
  {
    std::ifstream in(dir_ / "good.png", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream out(dir_ / "cut.png", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
  }
  EXPECT_TRUE(HFailed(D3DXCreateTextureFromFile(device_.get(), "cut.png", &t)));
  {
    std::ofstream out(dir_ / "text.png");
    out << "not a picture";
  }
  EXPECT_TRUE(HFailed(D3DXCreateTextureFromFile(device_.get(), "text.png", &t)));
  // A planted failure is used up by one call: the same good file fails once and then loads.
  device_->PlantFailure(CallId::kCreateTextureFromFile);
  EXPECT_TRUE(HFailed(D3DXCreateTextureFromFile(device_.get(), "good.png", &t)));
  EXPECT_EQ(D3DXCreateTextureFromFile(device_.get(), "good.png", &t), kOk);
  // This failure is planted one step deeper, in creating the texture, and the file loader must
  // pass it on as out of memory.
  device_->PlantFailure(CallId::kCreateTexture);
  EXPECT_EQ(D3DXCreateTextureFromFile(device_.get(), "good.png", &t), kOutOfMemory);
}

TEST_F(LoaderTest, CubeFromStackedFacesOrOnePicture) {
  // Six faces of 4 by 4 are stacked into a picture 4 wide and 24 high, so each face is 16
  // consecutive texels.
  std::vector<uint8_t> faces(4 * 24 * 4);
  for (uint32_t face = 0; face < 6; ++face) {
    for (size_t i = 0; i < 16; ++i) {
      uint8_t* p = &faces[(face * 16 + i) * 4];
      // Red marks the face number, so face 5 has 5 * 40 = 200.
      p[0] = static_cast<uint8_t>(face * 40);
      p[3] = 255;
    }
  }
  WritePng("sky.png", 4, 24, faces);
  D3DCubeTexture* cube = nullptr;
  ASSERT_EQ(D3DXCreateCubeTextureFromFile(device_.get(), "sky.png", &cube), kOk);
  EXPECT_EQ(cube->width, 4u);
  EXPECT_EQ(cube->height, 4u);
  // The offset of the level after the last one is the size of a face with all its levels, and so
  // the distance from one face to the next.
  const size_t faceBytes = TextureLevelOffset(*cube, cube->levels);
  uint32_t word;
  std::memcpy(&word, reinterpret_cast<uint8_t*>(cube->baseAddress) + 5 * faceBytes, 4);
  EXPECT_EQ((word >> 16) & 0xFF, 200u);
}

TEST_F(LoaderTest, PicturesLargerThanAnyTextureAreRefusedBeforeDecoding) {
  // One row is a small file however wide it claims to be.
  const struct {
    uint32_t width;
    HResult expected;
  } cases[] = {{kMaxTextureSide, kOk}, {kMaxTextureSide + 1, kFileNotFound}};
  // The limit itself is allowed and one texel more is refused. The height of 1 keeps the picture
  // small, so only its width can be the reason.
  for (const auto& c : cases) {
    WritePng("row.png", c.width, 1, std::vector<uint8_t>(size_t{c.width} * 4, 0xFF));
    D3DTexture* t = nullptr;
    EXPECT_EQ(D3DXCreateTextureFromFileEx(device_.get(), "row.png", 0, 0, 1, 0, kFormatARGB8, 0, 0,
                                          0, 0, nullptr, nullptr, &t),
              c.expected)
        << c.width;
  }
}

TEST_F(LoaderTest, CubePicturesOfNeitherLayoutAreRefused) {
  // A cube picture is either one square or six squares stacked, height = 6 * width. 4x8 and 4x20
  // hold two and five faces, and 8x4 is wider than it is high.
  const struct {
    uint32_t width, height;
    HResult expected;
  } cases[] = {{4, 4, kOk},
               {4, 24, kOk},
               {4, 8, kFileNotFound},
               {8, 4, kFileNotFound},
               {4, 20, kFileNotFound}};
  for (const auto& c : cases) {
    WritePng("cube.png", c.width, c.height, Gradient(c.width, c.height));
    D3DCubeTexture* cube = nullptr;
    EXPECT_EQ(D3DXCreateCubeTextureFromFile(device_.get(), "cube.png", &cube), c.expected)
        << c.width << "x" << c.height;
    // The refused pictures leave no cube to look at.
    if (cube != nullptr) {
      EXPECT_EQ(cube->width, cube->height);
    }
  }
}

TEST_F(LoaderTest, ANameTheResolverRefusesIsNeverOpened) {
  WritePng("there.png", 4, 4, Gradient(4, 4));
  const std::string hostPath = (dir_ / "there.png").string();
  DeviceConfig config;
  // An empty optional is the resolver's way of refusing, and here it refuses whatever name it is
  // given.
  config.resolvePath = [](std::string_view) { return std::optional<std::filesystem::path>(); };
  auto refusing = CreateDevice(std::move(config));
  // The name is a host path to a real picture: only the resolver may make it one.
  D3DTexture* t = nullptr;
  EXPECT_EQ(D3DXCreateTextureFromFile(refusing.get(), hostPath.c_str(), &t), kFileNotFound);
  EXPECT_EQ(t, nullptr);
  D3DCubeTexture* cube = nullptr;
  EXPECT_EQ(D3DXCreateCubeTextureFromFile(refusing.get(), hostPath.c_str(), &cube), kFileNotFound);
}

// Builds an effect image by hand: a big-endian header with the magic number, 2 parameters and 1
// technique, then the zero-terminated names with the parameters first.
TEST(Effect, NamesAreFoundExactly) {
  std::vector<uint8_t> image(12);
  memory::WriteBE32(image.data(), kEffectMagic);
  memory::WriteBE32(image.data() + 4, 2);
  memory::WriteBE32(image.data() + 8, 1);
  for (const char* name : {"gWorld", "gColour", "Backdrop"}) {
    // The extra byte copies the terminator, which is what separates one name from the next.
    image.insert(image.end(), name, name + std::strlen(name) + 1);
  }
  auto device = CreateDevice(DeviceConfig{});
  D3DXEffect* effect = nullptr;
  ASSERT_EQ(D3DXCreateEffect(device.get(), image.data(), image.size(), 0, &effect), kOk);
  // The effect comes back as a raw pointer, so the test takes ownership. Being declared after the
  // device, it is destroyed before it.
  std::unique_ptr<D3DXEffect> owned(effect);
  // A handle of 0 means not found. Lookup respects case, and a technique's name is not found among
  // the parameters.
  EXPECT_NE(effect->FindParameter("gColour"), 0u);
  EXPECT_NE(effect->FindParameter("gColour"), effect->FindParameter("gWorld"));
  EXPECT_EQ(effect->FindParameter("gcolour"), 0u);
  EXPECT_EQ(effect->FindParameter("Backdrop"), 0u);
  EXPECT_NE(effect->FindTechnique("Backdrop"), 0u);
  EXPECT_EQ(effect->device(), device.get());

  // The cuts leave nothing, one byte less than the 12-byte header, and an image whose last name
  // lacks its terminator.
  for (size_t cut : {size_t{0}, size_t{11}, image.size() - 1}) {
    D3DXEffect* bad = nullptr;
    EXPECT_EQ(D3DXCreateEffect(device.get(), image.data(), cut, 0, &bad), kFail) << cut;
    EXPECT_EQ(bad, nullptr);
  }
  auto huge = image;
  // A count far beyond the names present must end in failure, not in reading past the image.
  memory::WriteBE32(huge.data() + 4, 0xFFFFFFFFu);
  D3DXEffect* bad = nullptr;
  EXPECT_EQ(D3DXCreateEffect(device.get(), huge.data(), huge.size(), 0, &bad), kFail);
}

}  // namespace
}  // namespace loom::gpu
