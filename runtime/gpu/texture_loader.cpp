/*
 * Loads a picture from disk and makes a two-dimensional or cube texture from it, with the mip
 * levels filled in. The picture is read through the device's path resolver, brought to the wanted
 * size, then written level by level, each level halved from the one before. Only 32-bit ARGB
 * texels are written, so the storage format is settled before the texture is made. After the
 * argument checks, both creation routes run to a single exit that records the call with its final
 * result and pointer.
 */
#include "runtime/gpu/texture_loader.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "runtime/gpu/texture_format.h"
#include "runtime/image/image_file.h"
#include "runtime/logging/logging.h"

namespace loom::gpu {
namespace {

// Samples the picture at the centre of each destination texel (nearest texel).
RgbaImage Resample(const RgbaImage& source, uint32_t width, uint32_t height) {
  // An equal size needs no sampling, so the picture is returned as it is.
  if (source.width == width && source.height == height) {
    return source;
  }
  RgbaImage out;
  out.width = width;
  out.height = height;
  out.rgba.resize(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    // The centre of row y is (2y + 1) / (2 * height) of the way down. Shrinking 4 rows to 2 reads
    // rows 1 and 3 (1*4/4 and 3*4/4); growing 2 rows to 4 reads 0, 0, 1, 1. As 2y + 1 stays below
    // 2 * height, the result stays inside the source.
    const uint32_t sy = static_cast<uint32_t>((uint64_t{y} * 2 + 1) * source.height / (2 * height));
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t sx = static_cast<uint32_t>((uint64_t{x} * 2 + 1) * source.width / (2 * width));
      std::memcpy(&out.rgba[(size_t{y} * width + x) * 4],
                  &source.rgba[(size_t{sy} * source.width + sx) * 4], 4);
    }
  }
  return out;
}

// Each level is the average of 2 x 2 texels of the one above (edges repeat).
RgbaImage HalveImage(const RgbaImage& source) {
  RgbaImage out;
  // A side of 1 stays 1 while the other side goes on shrinking: 8x1 becomes 4x1, then 2x1, then
  // 1x1.
  out.width = std::max(1u, source.width / 2);
  out.height = std::max(1u, source.height / 2);
  out.rgba.resize(size_t{out.width} * out.height * 4);
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      for (int ch = 0; ch < 4; ++ch) {
        uint32_t sum = 0;
        for (uint32_t dy = 0; dy < 2; ++dy) {
          for (uint32_t dx = 0; dx < 2; ++dx) {
            // The clamp matters for a source side of 1, where offset 1 would lie outside and texel
            // 0 is read twice. An odd side rounds down instead: a width of 5 gives 2 texels from
            // columns 0 to 3, and column 4 is not read.
            const uint32_t sx = std::min(source.width - 1, x * 2 + dx);
            const uint32_t sy = std::min(source.height - 1, y * 2 + dy);
            sum += source.rgba[(size_t{sy} * source.width + sx) * 4 + ch];
          }
        }
        // Adding 2 rounds to the nearest value: a sum of 2 gives 1, and the largest sum, 4 * 255,
        // still gives 255.
        out.rgba[(size_t{y} * out.width + x) * 4 + ch] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }
  return out;
}

// Native 32-bit ARGB words, as every 8:8:8:8 texture of the device holds them.
void WriteArgbLevel(const RgbaImage& image, uint8_t* dest) {
  for (size_t i = 0; i < size_t{image.width} * image.height; ++i) {
    const uint8_t* p = &image.rgba[i * 4];
    // Red 0x11, green 0x22, blue 0x33 and alpha 0x44 become 0x44112233. Words follow each other
    // with no row pitch, which relies on levels being tightly packed.
    const uint32_t word = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    std::memcpy(dest + i * 4, &word, 4);
  }
}

// A format of another layout is replaced, because the level writer puts down four bytes per texel
// and a compressed texture has less memory than that.
uint32_t StorageFormat(uint32_t asked) {
  return DescribeFormat(asked).layout == TexelLayout::kARGB8 ? asked : kFormatARGB8Swapped;
}

std::optional<RgbaImage> LoadPicture(D3DDevice* device, const char* file, CallId call) {
  // The device can make this call fail on demand; that path leaves no log line and reaches the
  // caller as an ordinary missing picture.
  if (device->ShouldFail(call)) {
    return std::nullopt;
  }
  const std::optional<std::filesystem::path> path = device->ResolvePath(file);
  if (!path) {
    LOOM_LOG_WARN("gpu", "texture file \"{}\" not loaded: not a file the game may open", file);
    return std::nullopt;
  }
  std::string why;
  auto image = image::ReadImageFile(*path, &why, kMaxTextureSide);
  if (!image) {
    LOOM_LOG_WARN("gpu", "texture file \"{}\" not loaded: {}", file, why);
  }
  return image;
}

// Takes the level by value because it is overwritten with its own half after each write. A level
// that cannot be locked ends the filling there.
void FillLevels(D3DDevice* device, D3DBaseTexture* texture, RgbaImage level, uint32_t face) {
  for (uint32_t l = 0; l < texture->levels; ++l) {
    D3DLockedRect rect;
    if (!device->LockRect(texture, l, &rect, 0, face)) {
      return;
    }
    WriteArgbLevel(level, static_cast<uint8_t*>(rect.bits));
    device->UnlockRect(texture, l);
    level = HalveImage(level);
  }
}

}  // namespace

HResult D3DXCreateTextureFromFileEx(D3DDevice* device, const char* file, uint32_t width,
                                    uint32_t height, uint32_t mipLevels, uint32_t usage,
                                    uint32_t format, uint32_t pool, uint32_t /*filter*/,
                                    uint32_t /*mipFilter*/, uint32_t /*colourKey*/,
                                    void* /*sourceInfo*/, void* /*palette*/, D3DTexture** texture) {
  // Cleared before the argument checks, so a caller that passed a valid pointer finds null after
  // any failure.
  if (texture != nullptr) {
    *texture = nullptr;
  }
  if (device == nullptr || file == nullptr || texture == nullptr) {
    return kInvalidCall;
  }
  auto picture = LoadPicture(device, file, CallId::kCreateTextureFromFile);
  HResult result = kFileNotFound;
  if (picture) {
    // Each side defaults on its own: width 256 and height 0 with a 512x128 picture make a 256x128
    // texture, and the picture is resampled to fit.
    const uint32_t w = width != 0 ? width : picture->width;
    const uint32_t h = height != 0 ? height : picture->height;
    D3DBaseTexture* made = device->CreateTexture(w, h, 1, mipLevels, usage, StorageFormat(format),
                                                 pool, kResourceTypeTexture);
    if (made == nullptr) {
      result = kOutOfMemory;
    } else {
      FillLevels(device, made, Resample(*picture, w, h), 0);
      *texture = static_cast<D3DTexture*>(made);
      result = kOk;
    }
  }
  // Recorded last so that the entry holds the final pointer, 0 on failure. Calls refused for null
  // arguments return earlier and are not recorded.
  device->Record(CallId::kCreateTextureFromFile, {reinterpret_cast<uintptr_t>(*texture), result}, 0,
                 HFailed(result));
  return result;
}

HResult D3DXCreateTextureFromFile(D3DDevice* device, const char* file, D3DTexture** texture) {
  // Goes through the extended call, so it is recorded under the same call id.
  return D3DXCreateTextureFromFileEx(device, file, 0, 0, 0, 0, kFormatARGB8Swapped, 0, 0xFFFFFFFFu,
                                     0xFFFFFFFFu, 0, nullptr, nullptr, texture);
}

HResult D3DXCreateCubeTextureFromFile(D3DDevice* device, const char* file,
                                      D3DCubeTexture** texture) {
  if (texture != nullptr) {
    *texture = nullptr;
  }
  if (device == nullptr || file == nullptr || texture == nullptr) {
    return kInvalidCall;
  }
  auto picture = LoadPicture(device, file, CallId::kCreateCubeTextureFromFile);
  // The product is taken in 64 bits so that it cannot wrap. A 64x384 picture counts as stacked,
  // while 64x64 serves as one shared face.
  const bool stacked = picture && picture->height == uint64_t{picture->width} * 6;
  if (picture && !stacked && picture->width != picture->height) {
    // Cube faces are square: any other picture would make a cube no sampler can use.
    LOOM_LOG_WARN("gpu", "texture file \"{}\" is {}x{}, neither one square face nor six stacked",
                  file, picture->width, picture->height);
    // Dropping the picture sends it down the same path as an unreadable file, so the call is still
    // recorded, with kFileNotFound.
    picture.reset();
  }
  HResult result = kFileNotFound;
  if (picture) {
    const uint32_t side = picture->width;
    D3DBaseTexture* made = device->CreateTexture(side, side, 1, 0, 0, kFormatARGB8Swapped, 0,
                                                 kResourceTypeCubeTexture);
    if (made == nullptr) {
      result = kOutOfMemory;
    } else {
      for (uint32_t face = 0; face < 6; ++face) {
        RgbaImage faceImage = *picture;
        if (stacked) {
          faceImage.height = side;
          // Rows have no padding, so a face is one contiguous run of bytes. With a side of 64,
          // face 2 covers bytes 32768 up to, but not including, 49152.
          faceImage.rgba.assign(picture->rgba.begin() + size_t{face} * side * side * 4,
                                picture->rgba.begin() + size_t{face + 1} * side * side * 4);
        }
        FillLevels(device, made, faceImage, face);
      }
      *texture = static_cast<D3DCubeTexture*>(made);
      result = kOk;
    }
  }
  device->Record(CallId::kCreateCubeTextureFromFile,
                 {reinterpret_cast<uintptr_t>(*texture), result}, 0, HFailed(result));
  return result;
}

}  // namespace loom::gpu
