#include "runtime/gpu/command_stream.h"

#include <algorithm>

namespace loom::gpu {

void* CommandBatch::Allocate(Op op, size_t size) {
  size = (size + 7) & ~size_t{7};
  if (chunks_.empty() || chunks_.back().capacity - chunks_.back().used < size) {
    Chunk chunk;
    if (!spare_.empty() && spare_.back().capacity >= size) {
      chunk = std::move(spare_.back());
      spare_.pop_back();
    } else {
      chunk.capacity = std::max(kChunkSize, size);
      chunk.data = std::make_unique<uint8_t[]>(chunk.capacity);
    }
    chunk.used = 0;
    chunks_.push_back(std::move(chunk));
  }
  Chunk& chunk = chunks_.back();
  auto* header = reinterpret_cast<PacketHeader*>(chunk.data.get() + chunk.used);
  header->op = op;
  header->reserved = 0;
  header->size = static_cast<uint32_t>(size);
  chunk.used += size;
  bytes_ += size;
  return header;
}

void CommandBatch::Clear() {
  for (Chunk& chunk : chunks_) {
    if (chunk.capacity == kChunkSize && spare_.size() < 4) {
      spare_.push_back(std::move(chunk));
    }
  }
  chunks_.clear();
  bytes_ = 0;
}

}  // namespace loom::gpu
