#include "runtime/ui/icon_image.h"

#include <png.h>

#include <array>
#include <cstring>

#include "runtime/memory/endian.h"
#include "runtime/ui/ui_log.h"

namespace loom::ui {

namespace {

constexpr std::array<uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t kIconHeaderSize = 6;
constexpr size_t kIconEntrySize = 16;

bool StartsWithPngSignature(std::span<const uint8_t> data) {
  return data.size() >= kPngSignature.size() &&
         std::memcmp(data.data(), kPngSignature.data(), kPngSignature.size()) == 0;
}

}  // namespace

std::optional<RgbaImage> DecodePngImage(std::span<const uint8_t> data) {
  if (!StartsWithPngSignature(data)) {
    return std::nullopt;
  }
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    UiLogger().warn("PNG image refused: {}", image.message);
    png_image_free(&image);
    return std::nullopt;
  }
  if (image.width == 0 || image.height == 0 || image.width > kMaxIconImageDimension ||
      image.height > kMaxIconImageDimension) {
    UiLogger().warn("PNG image refused: {}x{} pixels", image.width, image.height);
    png_image_free(&image);
    return std::nullopt;
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage result;
  result.width = image.width;
  result.height = image.height;
  result.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr)) {
    UiLogger().warn("PNG image refused: {}", image.message);
    png_image_free(&image);
    return std::nullopt;
  }
  return result;
}

std::optional<RgbaImage> DecodeIconImage(std::span<const uint8_t> data) {
  if (StartsWithPngSignature(data)) {
    return DecodePngImage(data);
  }
  // Icon directory: reserved 0, type 1, entry count; then 16-byte entries (width, height,
  // colour count, reserved, planes, bit count, byte size, offset from the file's start).
  if (data.size() < kIconHeaderSize || memory::ReadLE16(&data[0]) != 0 ||
      memory::ReadLE16(&data[2]) != 1) {
    UiLogger().warn("Icon refused: neither an icon file nor a PNG image");
    return std::nullopt;
  }
  size_t count = memory::ReadLE16(&data[4]);
  if (count == 0 || (data.size() - kIconHeaderSize) / kIconEntrySize < count) {
    UiLogger().warn("Icon refused: its directory of {} images does not fit in {} bytes", count,
                    data.size());
    return std::nullopt;
  }
  std::optional<RgbaImage> best;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = &data[kIconHeaderSize + i * kIconEntrySize];
    uint64_t size = memory::ReadLE32(entry + 8);
    uint64_t offset = memory::ReadLE32(entry + 12);
    if (size == 0 || offset > data.size() || size > data.size() - offset) {
      UiLogger().warn("Icon image {} lies outside the file", i);
      continue;
    }
    std::span<const uint8_t> stream =
        data.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
    if (!StartsWithPngSignature(stream)) {
      continue;
    }
    std::optional<RgbaImage> decoded = DecodePngImage(stream);
    if (decoded && (!best || uint64_t{decoded->width} * decoded->height >
                                 uint64_t{best->width} * best->height)) {
      best = std::move(decoded);
    }
  }
  if (!best) {
    UiLogger().warn("Icon refused: none of its {} images is a readable PNG image", count);
  }
  return best;
}

}  // namespace loom::ui
