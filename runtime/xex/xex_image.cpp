#include "runtime/xex/xex_image.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstring>

#include "runtime/memory/endian.h"
#include "runtime/xex/aes_cbc.h"
#include "runtime/xex/lzx_decoder.h"

namespace loom::xex {
namespace {

// Normal compression: walks the block chain, checking each block's digest before reading its
// frames, then decodes the frames into the image.
Status ExtractNormalImage(std::span<const uint8_t> stored, const XexHeader& header,
                          std::vector<uint8_t>& image, XexError& error) {
  const uint64_t framesNeeded = (uint64_t{header.imageSize} + kLzxFrameSize - 1) / kLzxFrameSize;
  std::vector<uint8_t> frames;
  frames.reserve(stored.size());          // the frames are never more than the data that holds them
  std::vector<size_t> firstFrameOfBlock;  // maps a frame that fails to decode to its block
  size_t frameCount = 0;
  size_t at = 0;
  uint32_t blockSize = header.firstBlockSize;
  Sha1Digest expected = header.firstBlockDigest;
  for (size_t block = 0; blockSize != 0; ++block) {
    if (!XexFits(stored.size(), at, blockSize)) {
      return XexRefuse(error, status::kEndOfFile,
                       fmt::format("compressed block {} ({} bytes at +0x{:X}) runs past the end "
                                   "of the image data ({} bytes)",
                                   block, blockSize, at, stored.size()));
    }
    const std::span<const uint8_t> data = stored.subspan(at, blockSize);
    if (blockSize < lzx_block::kFrames) {
      return XexRefuse(error, status::kDataError,
                       fmt::format("compressed block {} of {} bytes cannot hold the next "
                                   "block's size and digest",
                                   block, blockSize));
    }
    Sha1Digest digest;
    if (!Sha1(data, digest)) {
      return XexRefuse(error, status::kUnsuccessful, "the block digests cannot be computed");
    }
    if (digest != expected) {
      if (block == 0 && header.encryption == Encryption::kNormal) {
        // A wrong key turns the first block to noise, and noise fails its digest.
        return XexRefuse(error, status::kDecryptionFailed,
                         "the decrypted compressed block 0 fails its digest: the image key "
                         "(xex_image_key) is wrong for this module");
      }
      return XexRefuse(error, status::kDataError,
                       fmt::format("compressed block {} at +0x{:X} fails its digest", block, at));
    }
    firstFrameOfBlock.push_back(frameCount);
    size_t in = lzx_block::kFrames;
    while (blockSize - in >= lzx_block::kFrameLengthSize) {
      const uint16_t length = memory::ReadBE16(data.data() + in);
      in += lzx_block::kFrameLengthSize;
      if (length == 0) {
        break;
      }
      if (length > blockSize - in) {
        return XexRefuse(error, status::kDataError,
                         fmt::format("frame {} of compressed block {} ({} bytes) is longer than "
                                     "its block",
                                     frameCount, block, length));
      }
      if (frameCount == framesNeeded) {
        return XexRefuse(error, status::kDataError,
                         fmt::format("compressed block {} holds frames past the 0x{:X}-byte "
                                     "image",
                                     block, header.imageSize));
      }
      frames.insert(frames.end(), data.begin() + in, data.begin() + in + length);
      in += length;
      ++frameCount;
    }
    at += blockSize;
    blockSize = memory::ReadBE32(data.data() + lzx_block::kNextSize);
    std::memcpy(expected.data(), data.data() + lzx_block::kNextDigest, kDigestSize);
  }
  if (frameCount < framesNeeded) {
    return XexRefuse(error, status::kEndOfFile,
                     fmt::format("the compressed blocks end after {} frames; the 0x{:X}-byte "
                                 "image needs {}",
                                 frameCount, header.imageSize, framesNeeded));
  }

  image.assign(header.imageSize, 0);
  size_t failedFrame = 0;
  switch (DecodeLzxFrames(header.lzxWindowBits, frames, image, failedFrame)) {
    case LzxResult::kDecoded:
      return status::kSuccess;
    case LzxResult::kNoMemory:
      return XexRefuse(
          error, status::kNoMemory,
          fmt::format("no memory for an LZX window of 2^{} bytes", header.lzxWindowBits));
    case LzxResult::kBadData:
      break;
  }
  const auto block =
      std::upper_bound(firstFrameOfBlock.begin(), firstFrameOfBlock.end(), failedFrame) -
      firstFrameOfBlock.begin() - 1;
  return XexRefuse(
      error, status::kDataError,
      fmt::format("frame {} of compressed block {} is not valid LZX data", failedFrame, block));
}

}  // namespace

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

  if (header.compression == Compression::kNormal) {
    return ExtractNormalImage(stored, header, image, error);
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
