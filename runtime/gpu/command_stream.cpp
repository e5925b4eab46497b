#include "runtime/gpu/command_stream.h"

#include <algorithm>

namespace loom::gpu {

void* CommandBatch::AllocateInNewChunk(Op op, size_t size) {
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
  return Place(chunks_.back(), op, size);
}

void CommandBatch::Clear() {
  for (Chunk& chunk : chunks_) {
    if (chunk.capacity == kChunkSize && spare_.size() < 4) {
      spare_.push_back(std::move(chunk));
    }
  }
  chunks_.clear();
  swaps_and_destroys_.clear();
  bytes_ = 0;
}

}  // namespace loom::gpu
