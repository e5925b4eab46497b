// runtime/xex/aes_cbc.h: AES-128 in CBC mode with a zero IV and no padding, as the console's
// module images are encrypted. Whole 16-byte blocks only.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace loom::xex {

// Transforms `data` in place; false when its length is not whole blocks or the cipher fails.
bool Aes128CbcDecrypt(const std::array<uint8_t, 16>& key, std::span<uint8_t> data);
bool Aes128CbcEncrypt(const std::array<uint8_t, 16>& key, std::span<uint8_t> data);

}  // namespace loom::xex
