// The LZX decoder over libmspack: its decoder reads and writes through an mspack_system whose
// "files" here are the stream and the output buffer in memory.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/xex/lzx_decoder.h"
#include "runtime/xex/lzx_mspack_api.h"
#include "runtime/xex/xex_format.h"

namespace loom::xex {
namespace {

struct LzxMemoryFile : mspack_file {
  const uint8_t* in = nullptr;
  uint8_t* out = nullptr;
  size_t size = 0;
  size_t at = 0;
};

int LzxRead(mspack_file* file, void* buffer, int bytes) {
  auto* f = static_cast<LzxMemoryFile*>(file);
  if (!f->in || bytes < 0) {
    return -1;
  }
  // A short read is the end of the stream: the decoder pads it once and fails past that.
  const size_t count = std::min(static_cast<size_t>(bytes), f->size - f->at);
  std::memcpy(buffer, f->in + f->at, count);
  f->at += count;
  return static_cast<int>(count);
}

int LzxWrite(mspack_file* file, void* buffer, int bytes) {
  auto* f = static_cast<LzxMemoryFile*>(file);
  if (!f->out || bytes < 0 || static_cast<size_t>(bytes) > f->size - f->at) {
    return -1;
  }
  std::memcpy(f->out + f->at, buffer, static_cast<size_t>(bytes));
  f->at += static_cast<size_t>(bytes);
  return bytes;
}

int LzxSeek(mspack_file*, off_t, int) { return -1; }
off_t LzxTell(mspack_file* file) {
  return static_cast<off_t>(static_cast<LzxMemoryFile*>(file)->at);
}
void LzxMessage(mspack_file*, const char*, ...) {}
void* LzxAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void LzxFree(void* pointer) { std::free(pointer); }
void LzxCopy(void* from, void* to, size_t bytes) { std::memcpy(to, from, bytes); }

mspack_system g_lzxMemorySystem = {nullptr,    nullptr,  LzxRead, LzxWrite, LzxSeek, LzxTell,
                                   LzxMessage, LzxAlloc, LzxFree, LzxCopy,  nullptr};

// The decoder reads its input in pieces of this size; the stream is in memory, so a large piece
// only saves calls.
constexpr int kLzxInputPiece = 0x10000;

}  // namespace

LzxResult DecodeLzxFrames(int windowBits, std::span<const uint8_t> stream,
                          std::span<uint8_t> output, size_t& failedFrame) {
  LzxMemoryFile input;
  input.in = stream.data();
  input.size = stream.size();
  LzxMemoryFile sink;
  sink.out = output.data();
  sink.size = output.size();
  std::unique_ptr<lzxd_stream, decltype(&lzxd_free)> decoder(
      lzxd_init(&g_lzxMemorySystem, &input, &sink, windowBits, 0, kLzxInputPiece,
                static_cast<off_t>(output.size()), 0),
      &lzxd_free);
  if (!decoder) {
    // The window size was checked before; what is left is the window's allocation.
    return LzxResult::kNoMemory;
  }
  // One frame at a time, so that a failure names its frame.
  for (size_t frame = 0; frame * kLzxFrameSize < output.size(); ++frame) {
    const size_t bytes = std::min<size_t>(kLzxFrameSize, output.size() - frame * kLzxFrameSize);
    const int result = lzxd_decompress(decoder.get(), static_cast<off_t>(bytes));
    if (result == MSPACK_ERR_NOMEMORY) {
      return LzxResult::kNoMemory;
    }
    if (result != MSPACK_ERR_OK) {
      failedFrame = frame;
      return LzxResult::kBadData;
    }
  }
  return LzxResult::kDecoded;
}

}  // namespace loom::xex
