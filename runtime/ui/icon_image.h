// runtime/ui: decoding of window icons. An icon arrives as the bytes of an icon file whose
// images are PNG streams (the form the executable's icon resource takes) or as one PNG stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/image/rgba_image.h"

namespace loom::ui {

// Larger images are refused rather than decoded: an icon is at most 256 pixels square, and the
// limit keeps a damaged header from asking for gigabytes.
constexpr uint32_t kMaxIconImageDimension = 1024;

// One PNG stream to RGBA. Nothing for damaged data or an image beyond the limit.
std::optional<image::RgbaImage> DecodePngImage(std::span<const uint8_t> data);

// The largest image of an icon file, or the image of a bare PNG stream. Icon entries in the
// older bitmap form are skipped; nothing when no entry decodes.
std::optional<image::RgbaImage> DecodeIconImage(std::span<const uint8_t> data);

}  // namespace loom::ui
