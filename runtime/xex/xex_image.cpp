#include "runtime/xex/xex_image.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "runtime/xex/aes_cbc.h"

namespace loom::xex {
Status ExtractXexImage(std::span<const uint8_t> file, const XexHeader& header,
                       const std::optional<ImageKey>& key, std::vector<uint8_t>& image,
                       XexError& error) {
  std::span<const uint8_t> stored = file.subspan(header.peDataOffset);
  std::vector<uint8_t> decrypted;
  if (header.encryption == Encryption::kNormal) {
    if (!key) {
      return XexRefuse(error, status::kAccessDenied,
                       "the image is encrypted and no image key is set (xex_image_key)");
    }
    // Only whole cipher blocks can be read; a shorter tail counts as missing data below.
    decrypted.assign(stored.begin(),
                     stored.begin() + (stored.size() - stored.size() % kAesBlockSize));
    if (!Aes128CbcDecrypt(*key, decrypted)) {
      return XexRefuse(error, status::kDecryptionFailed, "the image data could not be decrypted");
    }
    stored = decrypted;
  }

  if (header.compression == Compression::kNone) {
    if (stored.size() < header.imageSize) {
      return XexRefuse(error, status::kEndOfFile,
                       fmt::format("image data of {} bytes is shorter than the 0x{:X}-byte "
                                   "image",
                                   stored.size(), header.imageSize));
    }
    image.assign(stored.begin(), stored.begin() + header.imageSize);
    return status::kSuccess;
  }

  // Basic compression: each block is stored data followed by a run of zeros that is not stored.
  uint64_t produced = 0;
  uint64_t consumed = 0;
  for (size_t i = 0; i < header.blocks.size(); ++i) {
    const BasicBlock& block = header.blocks[i];
    produced += uint64_t{block.dataSize} + block.zeroSize;
    consumed += block.dataSize;
    if (produced > header.imageSize) {
      return XexRefuse(error, status::kDataError,
                       fmt::format("compressed block {} reaches past the 0x{:X}-byte image", i,
                                   header.imageSize));
    }
    if (consumed > stored.size()) {
      return XexRefuse(
          error, status::kEndOfFile,
          fmt::format("compressed block {} ({} bytes) is truncated", i, block.dataSize));
    }
  }
  image.assign(header.imageSize, 0);
  size_t in = 0;
  size_t out = 0;
  for (const BasicBlock& block : header.blocks) {
    if (block.dataSize != 0) {
      std::memcpy(image.data() + out, stored.data() + in, block.dataSize);
    }
    in += block.dataSize;
    out += size_t{block.dataSize} + block.zeroSize;
  }
  return status::kSuccess;
}

}  // namespace loom::xex
