// runtime/image/image_file.h: PNG and JPEG pictures decoded to RGBA8, and PNG written from it.
// The one PNG decoder: the texture loader, the window icon and the tests' golden pictures use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/image/rgba_image.h"

namespace loom::image {

// The largest side decoded unless the caller says otherwise: the GPU's texture limit. A small
// file that claims a huge picture is refused before its pixels are given memory.
constexpr uint32_t kDefaultMaxSide = 8192;

// One PNG stream. Nothing for damaged data, or a picture with a side of 0 or above `max_side`
// (the reason goes to `error` when given).
std::optional<RgbaImage> DecodePng(std::span<const uint8_t> bytes, uint32_t max_side,
                                   std::string* error = nullptr);
bool IsPng(std::span<const uint8_t> bytes);

// Recognises the format by its first bytes, not the name. Nothing on a missing, unreadable
// or damaged file, a picture larger than `max_side`, or a file larger than any picture within
// `max_side` can take (the reason goes to `error`).
std::optional<RgbaImage> ReadImageFile(const std::filesystem::path& path, std::string* error,
                                       uint32_t max_side = kDefaultMaxSide);

// An RGBA8 picture (rows top first, no padding) as the bytes of a PNG file; empty, with the reason
// in `error` when given, for a picture whose size and pixels disagree.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, std::span<const uint8_t> rgba,
                               std::string* error = nullptr);

// Writes an RGBA8 picture (rows top first, no padding) as a PNG file, replacing the file at once
// or not at all. False, with the reason in `error` when given, for a picture whose size and
// pixels disagree or a file that cannot be written.
bool WritePngFile(const std::filesystem::path& path, uint32_t width, uint32_t height,
                  std::span<const uint8_t> rgba, std::string* error = nullptr);
inline bool WritePngFile(const std::filesystem::path& path, const RgbaImage& image,
                         std::string* error = nullptr) {
  return WritePngFile(path, image.width, image.height, image.rgba, error);
}

}  // namespace loom::image
