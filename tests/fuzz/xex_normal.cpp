// libFuzzer target of the loader's normal (LZX) compression: the block chain, its frames and the
// LZX data behind them. Before loading, the target puts matching digests into the chain of an
// unencrypted normal-compressed input, so that mutations get past the digest checks to the
// frames and the decoder (the digest checks themselves are covered by the loader's tests and
// by fuzz_xex_loader). Any input is refused cleanly or loads, and a refused one leaves nothing
// mapped.
//
// Seeds: the fuzz build makes them from the synthetic module (target fuzz_seeds):
//   build/fuzz/fuzz_xex_normal build/fuzz/fuzz_seeds/xex_normal
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"
#include "runtime/memory/memory.h"
#include "runtime/xex/sha1.h"
#include "runtime/xex/xex_format.h"
#include "runtime/xex/xex_module.h"

namespace {

namespace xf = loom::xex;

// The file offset of the file format info, or 0 when the header table does not lead to one.
size_t FileFormatInfoAt(std::span<const uint8_t> file) {
  if (file.size() < xf::file_header::kHeaders) {
    return 0;
  }
  const uint32_t count = loom::memory::ReadBE32(file.data() + xf::file_header::kHeaderCount);
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t entry = xf::file_header::kHeaders + i * xf::file_header::kHeaderEntrySize;
    if (entry + xf::file_header::kHeaderEntrySize > file.size()) {
      return 0;
    }
    if (loom::memory::ReadBE32(file.data() + entry) == xf::header_key::kFileFormatInfo) {
      const uint32_t at = loom::memory::ReadBE32(file.data() + entry + 4);
      return uint64_t{at} + xf::file_format::kNormalInfoSize <= file.size() ? at : 0;
    }
  }
  return 0;
}

// Gives every block of the chain that lies inside the file the digest its predecessor (or the
// file format info) records for it.
void SealChain(std::vector<uint8_t>& file) {
  const size_t info = FileFormatInfoAt(file);
  if (info == 0 ||
      loom::memory::ReadBE16(file.data() + info + xf::file_format::kCompression) !=
          static_cast<uint16_t>(xf::Compression::kNormal) ||
      loom::memory::ReadBE16(file.data() + info + xf::file_format::kEncryption) !=
          static_cast<uint16_t>(xf::Encryption::kNone)) {
    return;
  }
  const uint64_t dataStart = loom::memory::ReadBE32(file.data() + xf::file_header::kPeDataOffset);
  std::vector<std::pair<uint64_t, uint32_t>> blocks;  // file offset, size
  uint64_t at = dataStart;
  uint32_t size = loom::memory::ReadBE32(file.data() + info + xf::file_format::kFirstBlockSize);
  while (size >= xf::lzx_block::kFrames && at + size <= file.size()) {
    blocks.emplace_back(at, size);
    size = loom::memory::ReadBE32(file.data() + at + xf::lzx_block::kNextSize);
    at += blocks.back().second;
  }
  for (size_t i = blocks.size(); i-- > 0;) {
    xf::Sha1Digest digest;
    if (!xf::Sha1({file.data() + blocks[i].first, blocks[i].second}, digest)) {
      return;
    }
    const uint64_t slot = i == 0 ? info + xf::file_format::kFirstBlockDigest
                                 : blocks[i - 1].first + xf::lzx_block::kNextDigest;
    std::memcpy(file.data() + slot, digest.data(), digest.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  loom::logging::SetLogLevel("off");  // refusals are the normal case here
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static loom::memory::Memory memory;  // one 4 GiB reservation for the whole run
  std::vector<uint8_t> file(data, data + size);
  SealChain(file);
  xf::LoadOptions options;
  options.key = xf::ImageKey{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  xf::XexModule module;
  const loom::Status status = xf::LoadXex(file, memory, options, module);
  if (loom::Failed(status) && !memory.regions().empty()) {
    std::abort();  // a refused module left something mapped
  }
  while (!memory.regions().empty()) {
    memory.Decommit(memory.regions().front().address);
  }
  return 0;
}
