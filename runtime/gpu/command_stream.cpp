#include "runtime/gpu/command_stream.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace loom::gpu {

namespace {

// The chunks of batches that are done with, for the batches after them. Each frame records
// megabytes of packets and uploads into a batch that the back end executes and drops on its own
// thread; new memory for every chunk of every frame would be mapped, faulted in and unmapped
// again each time, which costs more than recording the packets. Bounded, so a burst of large
// uploads is not kept for the rest of the run.
class ChunkPool {
 public:
  static ChunkPool& Instance() {
    // Never destroyed: a batch may be dropped while the process's statics go away.
    static ChunkPool* pool = new ChunkPool;
    return *pool;
  }

  // The smallest kept chunk of at least `size` bytes, or new memory of
  // max(kChunkSize, size) bytes.
  std::unique_ptr<uint8_t[]> Take(size_t size, size_t& capacity) {
    {
      std::lock_guard lock(mutex_);
      auto best = free_.end();
      for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->first >= size && (best == free_.end() || it->first < best->first)) best = it;
      }
      if (best != free_.end()) {
        capacity = best->first;
        std::unique_ptr<uint8_t[]> data = std::move(best->second);
        bytes_ -= capacity;
        free_.erase(best);
        return data;
      }
    }
    capacity = std::max(CommandBatch::kChunkSize, size);
    return std::make_unique_for_overwrite<uint8_t[]>(capacity);
  }

  void Give(std::unique_ptr<uint8_t[]> data, size_t capacity) {
    if (data == nullptr) return;
    std::lock_guard lock(mutex_);
    if (bytes_ + capacity > kMaxBytes) return;
    bytes_ += capacity;
    free_.emplace_back(capacity, std::move(data));
  }

 private:
  static constexpr size_t kMaxBytes = size_t{64} << 20;
  std::mutex mutex_;
  std::vector<std::pair<size_t, std::unique_ptr<uint8_t[]>>> free_;
  size_t bytes_ = 0;
};

}  // namespace

CommandBatch::CommandBatch(CommandBatch&& other) noexcept
    : chunks_(std::move(other.chunks_)),
      swaps_and_destroys_(std::move(other.swaps_and_destroys_)),
      bytes_(std::exchange(other.bytes_, 0)) {
  other.chunks_.clear();
  other.swaps_and_destroys_.clear();
}

CommandBatch& CommandBatch::operator=(CommandBatch&& other) noexcept {
  if (this != &other) {
    Clear();
    chunks_ = std::move(other.chunks_);
    swaps_and_destroys_ = std::move(other.swaps_and_destroys_);
    bytes_ = std::exchange(other.bytes_, 0);
    other.chunks_.clear();
    other.swaps_and_destroys_.clear();
  }
  return *this;
}

CommandBatch::~CommandBatch() { Clear(); }

void* CommandBatch::AllocateInNewChunk(Op op, size_t size) {
  Chunk chunk;
  chunk.data = ChunkPool::Instance().Take(size, chunk.capacity);
  chunk.used = 0;
  chunks_.push_back(std::move(chunk));
  return Place(chunks_.back(), op, size);
}

void CommandBatch::Clear() {
  for (Chunk& chunk : chunks_) {
    ChunkPool::Instance().Give(std::move(chunk.data), chunk.capacity);
  }
  chunks_.clear();
  swaps_and_destroys_.clear();
  bytes_ = 0;
}

}  // namespace loom::gpu
