// runtime/xex/xex_image.h: turns the stored image data of a module into its memory image
// (decrypting and decompressing as its file format info says). Internal to the loader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "runtime/xex/xex_header.h"
#include "runtime/xex/xex_module.h"

namespace loom::xex {

// Fills `image` with header.imageSize bytes. Encrypted data needs `key`.
Status ExtractXexImage(std::span<const uint8_t> file, const XexHeader& header,
                       const std::optional<ImageKey>& key, std::vector<uint8_t>& image,
                       XexError& error);

}  // namespace loom::xex
