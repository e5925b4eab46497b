// tools/common/text_files.h: the encodings of the synthetic data's text files: string tables
// (UTF-16 little-endian with a byte-order mark, "key = value" lines ended by CR LF) and PNG
// pictures.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

inline std::vector<uint8_t> StringTableFileBytes(
    const std::vector<std::pair<std::u16string, std::u16string>>& lines) {
  std::u16string text;
  for (const auto& [key, value] : lines) text += key + u" = " + value + u"\r\n";
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

// An RGBA picture as a PNG file; empty when libpng refuses it.
inline std::vector<uint8_t> PngFileBytes(uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& rgba) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return {};
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) {
    return {};
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace tools
