// Clears, resolves, draws and the taking of CPU memory at draw time (drawing thread).

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "runtime/gpu/backing.h"
#include "runtime/gpu/call_tape.h"
#include "runtime/gpu/device.h"
#include "runtime/logging/logging.h"

namespace loom::gpu {
namespace {

// Turns clears, resolves and draws into packets in the device's batch, and copies the CPU memory a
// draw reads into the same batch ahead of that draw's packet. PrepareDraw takes the bound
// textures, then the index range, then the vertex range those indices reach; when it returns false
// the call is still recorded but no packet is made. The lock functions raise a backing's version,
// and the take functions compare it with the version last taken, so unchanged device memory is not
// copied again. BeginVertices instead gives the caller space inside the batch. Without a back end,
// calls are only recorded.
constexpr size_t kInlineLimit = 4u << 20;  // bytes one BeginVertices may ask for
// Clear rectangles a tape keeps at most (four 32-bit edges each); the device draws none.
constexpr uint32_t kTapedClearRects = 1024;

uint64_t DrawAddress(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

// The CPU memory as it is now goes into the batch, so later writes cannot race the GPU.
void D3DDevice::EmitUpload(Backing* b, size_t offset, size_t size) {
  // The packet is asked for with `size` extra bytes, and p + 1 is the first byte behind its fixed
  // fields, where those bytes go.
  auto* p = batch_.Emplace<PUpload>(Op::kUpload, size);
  p->backing = b;
  p->offset = offset;
  p->size = size;
  std::memcpy(p + 1, b->memory + offset, size);
}

// For device memory, a backing remembers one interval of bytes, validBegin up to but not including
// validEnd, uploaded since its last version change. Only a range wholly inside it is skipped. With
// 0 to 100 taken, a draw reading 50 to 150 uploads all of 50 to 150, and the interval grows to 0
// to 150.
void D3DDevice::TakeRange(Backing* b, size_t begin, size_t end) {
  if (b == nullptr || b->memory == nullptr) {
    return;
  }
  end = std::min(end, b->size);
  if (begin >= end) {
    return;
  }
  if (!b->external) {
    // The version is read before the copy. A lock on another thread that raises it during the copy
    // leaves takenVersion behind, so the next draw takes the memory again.
    const uint32_t version = b->version.load();
    if (!b->taken || version != b->takenVersion) {
      b->taken = true;
      b->takenVersion = version;
      b->validBegin = b->validEnd = 0;
    }
    if (begin >= b->validBegin && end <= b->validEnd) {
      return;  // taken since the last lock
    }
  }
  EmitUpload(b, begin, end - begin);
  if (b->external) {
    if (CallTape* tape = tape_.load(std::memory_order_relaxed)) {
      tape->NoteRead(b->object, b->memory, begin, end - begin);
    }
  } else {
    // Ranges that only touch are joined too: 0 to 100 and then 100 to 200 gives 0 to 200. A range
    // with a gap replaces the interval, because a union would claim the bytes in the gap were
    // uploaded.
    if (b->validEnd > b->validBegin && begin <= b->validEnd && end >= b->validBegin) {
      b->validBegin = std::min(b->validBegin, begin);
      b->validEnd = std::max(b->validEnd, end);
    } else {
      b->validBegin = begin;
      b->validEnd = end;
    }
  }
}

void D3DDevice::TakeTexture(Backing* b) {
  if (b == nullptr) {
    return;
  }
  // A header that points into a device texture's memory defers to that texture, so the owner's
  // version decides whether anything is uploaded.
  if (b->aliasOf != nullptr) {
    TakeTexture(b->aliasOf);
    return;
  }
  if (b->external) {
    // Memory the game placed is read once; a header whose fields change gets a new backing.
    if (b->taken || b->memory == nullptr) {
      return;
    }
    b->taken = true;
    EmitUpload(b, 0, b->size);
    return;
  }
  // A texture never locked holds what the GPU put there (or zeros): nothing to take.
  const uint32_t version = b->version.load();
  if (version == 0 || (b->taken && version == b->takenVersion)) {
    return;
  }
  b->taken = true;
  b->takenVersion = version;
  EmitUpload(b, 0, b->size);
}

void D3DDevice::TakeBoundTextures() {
  // Clearing the lowest set bit each round visits just the samplers in use: mask 1010 gives
  // sampler 1, leaves 1000, then gives sampler 3.
  for (uint32_t bound = bound_samplers_; bound != 0; bound &= bound - 1) {
    TakeTexture(BackingForTexture(state_.textures[static_cast<size_t>(std::countr_zero(bound))]));
  }
}

// Returns whether there is anything to draw. Callers must emit their draw packet after this, since
// the uploads it makes have to come first in the batch.
bool D3DDevice::PrepareDraw(bool indexed, int32_t baseVertex, uint32_t first, uint32_t count) {
  TakeBoundTextures();
  Backing* vb = BackingForVertexBuffer(state_.streamSource);
  if (vb == nullptr || state_.streamStride == 0) {
    return false;
  }
  uint64_t firstVertex = first;
  uint64_t lastVertex = uint64_t{first} + count;  // one past
  if (indexed) {
    Backing* ib = BackingForIndexBuffer(state_.indices);
    if (ib == nullptr || ib->memory == nullptr) {
      return false;
    }
    const size_t indexSize = ib->indexFormat == kIndex16 ? 2 : 4;
    const size_t begin = size_t{first} * indexSize;
    // The index range is cut to the buffer. With 16-bit indices in 100 bytes, first 40 and count
    // 20 ask for bytes 80 to 120, so only the ten indices in 80 to 100 are scanned.
    const size_t end = std::min(ib->size, begin + size_t{count} * indexSize);
    if (begin >= end) {
      return false;
    }
    uint32_t lo = std::numeric_limits<uint32_t>::max();
    uint32_t hi = 0;
    for (size_t at = begin; at + indexSize <= end; at += indexSize) {
      uint32_t index;
      if (indexSize == 2) {
        uint16_t v;
        std::memcpy(&v, ib->memory + at, 2);
        index = v;
      } else {
        std::memcpy(&index, ib->memory + at, 4);
      }
      lo = std::min(lo, index);
      hi = std::max(hi, index);
    }
    TakeRange(ib, begin, end);
    // Signed 64-bit sums keep a negative base from wrapping. Indices 2 to 9 with base -4 give -2
    // and 6; the start is raised to 0, so vertices 0 to 5 are taken. If even the highest index
    // lands below zero, nothing is drawn.
    const int64_t loVertex = int64_t{lo} + baseVertex;
    const int64_t hiVertex = int64_t{hi} + baseVertex + 1;
    if (hiVertex <= 0) {
      return false;
    }
    firstVertex = static_cast<uint64_t>(std::max<int64_t>(loVertex, 0));
    lastVertex = static_cast<uint64_t>(hiVertex);
  }
  const uint64_t begin = state_.streamOffset + firstVertex * state_.streamStride;
  const uint64_t end = state_.streamOffset + lastVertex * state_.streamStride;
  // Only the start is tested: a draw that begins inside the buffer and runs past its end still
  // goes out, with the upload trimmed to the buffer.
  if (begin >= vb->size) {
    return false;
  }
  TakeRange(vb, static_cast<size_t>(begin), static_cast<size_t>(std::min<uint64_t>(end, vb->size)));
  return true;
}

void D3DDevice::Clear(uint32_t count, const void* rects, uint32_t flags, uint32_t colour,
                      float depth, uint32_t stencil) {
  // The rectangles are carried for a tape only; three of them make 48 bytes, and a null pointer
  // gives an empty payload.
  const size_t rectBytes = rects != nullptr ? size_t{std::min(count, kTapedClearRects)} * 16 : 0;
  Record(CallId::kClear,
         {count, DrawAddress(rects), flags, colour, std::bit_cast<uint32_t>(depth), stencil}, 0,
         false, {static_cast<const uint8_t*>(rects), rectBytes});
  if (!backend_) {
    return;
  }
  auto* p = batch_.Emplace<PClear>(Op::kClear);
  p->flags = flags;
  p->colour = colour;
  p->depth = depth;
  p->stencil = stencil;
}

void D3DDevice::Resolve(uint32_t flags, const void* sourceRect, D3DBaseTexture* texture,
                        const void* destPoint, uint32_t level, uint32_t slice,
                        const float* clearColour, float clearDepth, uint32_t clearStencil,
                        const void* parameters) {
  // The payload is gathered only while a tape runs, so an ordinary resolve does not build it.
  const std::vector<uint8_t> carried =
      taping() ? CallTape::ResolvePayload(sourceRect, destPoint, clearColour)
               : std::vector<uint8_t>{};
  Record(CallId::kResolve,
         {flags, DrawAddress(sourceRect), DrawAddress(texture), DrawAddress(destPoint), level,
          slice, std::bit_cast<uint32_t>(clearDepth), clearStencil},
         0, false, carried);
  (void)parameters;
  if (!backend_) {
    return;
  }
  auto* p = batch_.Emplace<PResolve>(Op::kResolve);
  p->flags = flags;
  p->level = level;
  p->slice = slice;
  p->stencil = clearStencil;
  for (int i = 0; i < 4; ++i) {
    p->colour[i] = clearColour != nullptr ? clearColour[i] : 0.0f;
  }
  p->depth = clearDepth;
  p->texture = BackingForTexture(texture);
}

// Draws are recorded after the memory they read was taken, so a tape keeps that memory
// with the draw.
void D3DDevice::DrawVertices(uint32_t type, uint32_t first, uint32_t count) {
  // The tests short-circuit, so a recording-only device or an empty draw never reads buffer
  // memory.
  const bool draws = backend_ && count != 0 && PrepareDraw(false, 0, first, count);
  Record(CallId::kDrawVertices, {type, first, count});
  if (!draws) {
    return;
  }
  auto* p = batch_.Emplace<PDraw>(Op::kDraw);
  p->type = type;
  p->base = 0;
  p->first = first;
  p->count = count;
}

void D3DDevice::DrawIndexedVertices(uint32_t type, int32_t baseVertex, uint32_t startIndex,
                                    uint32_t count) {
  const bool draws = backend_ && count != 0 && PrepareDraw(true, baseVertex, startIndex, count);
  Record(CallId::kDrawIndexedVertices,
         {type, static_cast<uint32_t>(baseVertex), startIndex, count});
  if (!draws) {
    return;
  }
  auto* p = batch_.Emplace<PDraw>(Op::kDrawIndexed);
  p->type = type;
  p->base = baseVertex;
  p->first = startIndex;
  p->count = count;
}

void* D3DDevice::BeginVertices(uint32_t type, uint32_t count, uint32_t stride) {
  const size_t bytes = size_t{count} * stride;
  void* space = nullptr;
  if (inline_open_) {
    LOOM_LOG_WARN("gpu", "BeginVertices while an earlier one is open");
  } else if (bytes != 0 && bytes <= kInlineLimit && !ShouldFail(CallId::kBeginVertices)) {
    if (backend_) {
      // Texture uploads go in before the inline packet that reads them. That packet is in the
      // batch before its vertices are written, so the caller must fill the space before the batch
      // is executed.
      TakeBoundTextures();
      inline_draw_ = batch_.Emplace<PDrawInline>(Op::kDrawInline, bytes);
      inline_draw_->type = type;
      inline_draw_->count = count;
      inline_draw_->stride = stride;
      space = inline_draw_ + 1;
    } else {
      inline_scratch_.resize(bytes);
      space = inline_scratch_.data();
    }
    inline_open_ = true;
    inline_space_ = space;
    inline_bytes_ = bytes;
  }
  Record(CallId::kBeginVertices, {type, count, stride, DrawAddress(space)}, 0, space == nullptr);
  return space;
}

// The vertices the caller wrote go on a tape with the call that ends them.
void D3DDevice::EndVertices() {
  // Recorded before the fields below are cleared, because the payload points at the open space. An
  // end without a begin records an empty payload.
  Record(CallId::kEndVertices, {}, 0, false,
         {static_cast<const uint8_t*>(inline_space_), inline_open_ ? inline_bytes_ : 0});
  inline_open_ = false;
  inline_draw_ = nullptr;
  inline_space_ = nullptr;
  inline_bytes_ = 0;
}

}  // namespace loom::gpu
