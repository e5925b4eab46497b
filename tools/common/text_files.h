// tools/common/text_files.h: the encodings of the synthetic data's text files: string tables
// (UTF-16 little-endian with a byte-order mark, "key = value" lines ended by CR LF) and PNG
// pictures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/image/image_file.h"

namespace tools {

// UTF-16 little-endian text behind its byte-order mark, as the game's text files are stored.
inline std::vector<uint8_t> Utf16FileBytes(std::u16string_view text) {
  std::vector<uint8_t> bytes = {0xFF, 0xFE};
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return bytes;
}

inline std::vector<uint8_t> StringTableFileBytes(
    const std::vector<std::pair<std::u16string, std::u16string>>& lines) {
  std::u16string text;
  for (const auto& [key, value] : lines) text += key + u" = " + value + u"\r\n";
  return Utf16FileBytes(text);
}

// An RGBA picture as a PNG file; empty when the encoder refuses it.
inline std::vector<uint8_t> PngFileBytes(uint32_t width, uint32_t height,
                                         const std::vector<uint8_t>& rgba) {
  return loom::image::EncodePng(width, height, rgba);
}

}  // namespace tools
