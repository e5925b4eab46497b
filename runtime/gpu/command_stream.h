// runtime/gpu/command_stream.h: the packets the front end hands to a back end, in the
// order the game made its calls. A batch is a list of chunks; packets never move once
// written, so BeginVertices can hand out space inside the batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/gpu/device_state.h"

namespace loom::gpu {

struct Backing;

enum class Op : uint16_t {
  kRenderState,
  kBlendWord,
  kSamplerState,
  kTexture,
  kRenderTarget,
  kDepthStencil,
  kViewport,
  kScissor,
  kDeclaration,
  kVertexShader,
  kPixelShader,
  kStream,
  kIndices,
  kConstants,
  kUpload,
  kClear,
  kResolve,
  kDraw,
  kDrawIndexed,
  kDrawInline,
  kSwap,
  kDestroy,
  kDrawing,  // PValue: a = 0 from here the frames' clears, resolves and draws are left out
};

struct PacketHeader {
  Op op;
  uint16_t reserved;
  uint32_t size;  // bytes of the whole packet, a multiple of 8
};

struct PValue {  // kRenderState (a = state, b = value), kBlendWord (b), kSamplerState, kDrawing
  PacketHeader h;
  uint32_t a;
  uint32_t b;
  uint32_t c;
};
struct PBinding {  // kTexture, kRenderTarget, kDepthStencil, kStream, kIndices
  PacketHeader h;
  uint32_t slot;
  uint32_t offset;
  uint32_t stride;
  Backing* backing;
};
struct PObject {  // kDeclaration, kVertexShader, kPixelShader
  PacketHeader h;
  const D3DResource* object;
};
struct PViewport {
  PacketHeader h;
  Viewport viewport;
};
struct PScissor {
  PacketHeader h;
  ScissorRect rect;
};
struct PConstants {  // followed by count * 4 floats
  PacketHeader h;
  uint32_t pixel;
  uint32_t first;
  uint32_t count;
};
struct PUpload {  // followed by size bytes taken from the CPU memory at offset
  PacketHeader h;
  Backing* backing;
  uint64_t offset;
  uint64_t size;
};
struct PClear {
  PacketHeader h;
  uint32_t flags;
  uint32_t colour;
  float depth;
  uint32_t stencil;
};
struct PResolve {
  PacketHeader h;
  uint32_t flags;
  uint32_t level;
  uint32_t slice;
  uint32_t stencil;
  float colour[4];
  float depth;
  Backing* texture;
};
struct PDraw {  // kDraw: first vertex, count; kDrawIndexed: base vertex, start index, count
  PacketHeader h;
  uint32_t type;
  int32_t base;
  uint32_t first;
  uint32_t count;
};
struct PDrawInline {  // followed by count * stride bytes of vertices
  PacketHeader h;
  uint32_t type;
  uint32_t count;
  uint32_t stride;
  uint32_t reserved;
};
struct PSwap {
  PacketHeader h;
  uint64_t frame;
  Backing* texture;
};
struct PDestroy {
  PacketHeader h;
  Backing* backing;
};

class CommandBatch {
 public:
  static constexpr size_t kChunkSize = 1 << 20;

  CommandBatch() = default;
  CommandBatch(CommandBatch&& other) noexcept;
  CommandBatch& operator=(CommandBatch&& other) noexcept;
  CommandBatch(const CommandBatch&) = delete;
  CommandBatch& operator=(const CommandBatch&) = delete;
  // The chunks go back to the pool the next batches take theirs from.
  ~CommandBatch();

  // Space for a packet of `size` bytes (header included, rounded up to 8), header filled. Inline
  // while the current chunk has room: every recorded call makes a packet.
  void* Allocate(Op op, size_t size) {
    size = (size + 7) & ~size_t{7};
    if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < size) {
      return AllocateInNewChunk(op, size);
    }
    return Place(chunks_.back(), op, size);
  }
  template <typename T>
  T* Emplace(Op op, size_t extra = 0) {
    return static_cast<T*>(Allocate(op, sizeof(T) + extra));
  }
  bool empty() const { return bytes_ == 0; }
  size_t bytes() const { return bytes_; }

  // Calls fn(const PacketHeader&) for every packet in order.
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const Chunk& chunk : chunks_) {
      size_t at = 0;
      while (at < chunk.used) {
        const auto* header = reinterpret_cast<const PacketHeader*>(chunk.data.get() + at);
        fn(*header);
        at += header->size;
      }
    }
  }
  // The swaps and destroys alone, in order: all a back end that draws nothing acts on, found
  // without walking every packet.
  template <typename Fn>
  void ForEachSwapOrDestroy(Fn&& fn) const {
    for (const PacketHeader* header : swaps_and_destroys_) fn(*header);
  }
  // Empties the batch; its chunks go back to the pool.
  void Clear();

 private:
  struct Chunk {
    std::unique_ptr<uint8_t[]> data;
    size_t capacity = 0;
    size_t used = 0;
  };
  void* AllocateInNewChunk(Op op, size_t size);
  void* Place(Chunk& chunk, Op op, size_t size) {
    // A chunk may come back from an earlier batch: every packet starts from zeros, as one in
    // fresh memory would.
    std::memset(chunk.data.get() + chunk.used, 0, size);
    auto* header = reinterpret_cast<PacketHeader*>(chunk.data.get() + chunk.used);
    header->op = op;
    header->reserved = 0;
    header->size = static_cast<uint32_t>(size);
    chunk.used += size;
    bytes_ += size;
    if (op == Op::kSwap || op == Op::kDestroy) swaps_and_destroys_.push_back(header);
    return header;
  }
  std::vector<Chunk> chunks_;
  std::vector<const PacketHeader*> swaps_and_destroys_;
  size_t bytes_ = 0;
};

template <typename T>
const T& PacketAs(const PacketHeader& header) {
  return *reinterpret_cast<const T*>(&header);
}
template <typename T>
const uint8_t* PacketPayload(const PacketHeader& header) {
  return reinterpret_cast<const uint8_t*>(&header) + sizeof(T);
}

}  // namespace loom::gpu
