// runtime/xex/xex_header.h: the container's header area as the loader reads it, before the image
// exists. Internal to the loader; callers use xex_module.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "runtime/status.h"
#include "runtime/xex/sha1.h"
#include "runtime/xex/xex_module.h"

namespace loom::xex {

struct BasicBlock {
  uint32_t dataSize = 0;
  uint32_t zeroSize = 0;
};

struct XexHeader {
  uint32_t moduleFlags = 0;
  uint32_t peDataOffset = 0;
  uint32_t securityInfoOffset = 0;
  uint32_t imageSize = 0;
  uint32_t imageFlags = 0;
  uint32_t loadAddress = 0;
  uint32_t pageDescriptorCount = 0;
  Encryption encryption = Encryption::kNone;
  Compression compression = Compression::kNone;
  std::vector<BasicBlock> blocks;
  // Normal compression: the LZX window and the first block of the chain.
  int lzxWindowBits = 0;
  uint32_t firstBlockSize = 0;
  Sha1Digest firstBlockDigest{};
  uint32_t entryPoint = 0;
  ExecutionInfo execution;
  // Entry addresses as the header lists them; ordinals and kinds come from the image.
  std::vector<ImportLibrary> imports;
};

// A refusal: the status to return and the text of the log line.
struct XexError {
  Status status = status::kSuccess;
  std::string text;
};

// Records a refusal in `error` and returns its status.
inline Status XexRefuse(XexError& error, Status status, std::string text) {
  error.status = status;
  error.text = std::move(text);
  return status;
}

// Reads and checks the header area of `file`. On failure `error` says why.
Status ParseXexHeader(std::span<const uint8_t> file, XexHeader& header, XexError& error);

// True when [offset, offset + length) lies inside a buffer of `size` bytes.
constexpr bool XexFits(uint64_t size, uint64_t offset, uint64_t length) {
  return offset <= size && length <= size - offset;
}

}  // namespace loom::xex
