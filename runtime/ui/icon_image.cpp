/*
 * Turns icon bytes into one RGBA image, taking either a bare PNG stream or an icon file that holds
 * several. For an icon file it checks the directory against the data size, decodes each PNG entry
 * and keeps the one with the most pixels. A bad entry is logged or skipped without giving up the
 * rest; an empty result means nothing could be decoded.
 */
#include "runtime/ui/icon_image.h"

#include <string>

#include "runtime/image/image_file.h"
#include "runtime/memory/endian.h"
#include "runtime/ui/ui_log.h"

namespace loom::ui {

namespace {

constexpr size_t kIconHeaderSize = 6;
constexpr size_t kIconEntrySize = 16;

}  // namespace

std::optional<image::RgbaImage> DecodePngImage(std::span<const uint8_t> data) {
  std::string why;
  std::optional<image::RgbaImage> decoded = image::DecodePng(data, kMaxIconImageDimension, &why);
  if (!decoded) {
    UiLogger().warn("PNG image refused: {}", why);
  }
  return decoded;
}

std::optional<image::RgbaImage> DecodeIconImage(std::span<const uint8_t> data) {
  if (image::IsPng(data)) {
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
  // Dividing the space after the header avoids multiplying an untested count: 38 bytes leave room
  // for (38 - 6) / 16 = 2 entries, so a count of 3 is refused. The size test above keeps the
  // subtraction from wrapping.
  if (count == 0 || (data.size() - kIconHeaderSize) / kIconEntrySize < count) {
    UiLogger().warn("Icon refused: its directory of {} images does not fit in {} bytes", count,
                    data.size());
    return std::nullopt;
  }
  std::optional<image::RgbaImage> best;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* entry = &data[kIconHeaderSize + i * kIconEntrySize];
    uint64_t size = memory::ReadLE32(entry + 8);
    uint64_t offset = memory::ReadLE32(entry + 12);
    // The offset is tested first so that the subtraction after it cannot wrap.
    if (size == 0 || offset > data.size() || size > data.size() - offset) {
      UiLogger().warn("Icon image {} lies outside the file", i);
      continue;
    }
    std::span<const uint8_t> stream =
        data.subspan(static_cast<size_t>(offset), static_cast<size_t>(size));
    if (!image::IsPng(stream)) {
      continue;
    }
    std::optional<image::RgbaImage> decoded = DecodePngImage(stream);
    // Compares decoded dimensions, not those the directory states, in 64 bits so the product
    // cannot overflow. On a tie the earlier entry stays.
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
