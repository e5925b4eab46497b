// game/auxlib/host_chunks.h: an allocation hook over the host heap for programs that drive the
// library (the probe, tests, benchmarks): it keeps every chunk it gave and frees them all when it
// goes, which is how an owner discards its arenas and pools. A limit makes the hook fail once it
// has given that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "game/auxlib/arena.h"

namespace game::auxlib {

class HostChunks {
 public:
  static constexpr size_t kLargest = size_t{1} << 32;

  explicit HostChunks(size_t limit = std::numeric_limits<size_t>::max()) : limit_(limit) {}

  AllocationHook hook() { return {&Allocate, this}; }
  static void* Allocate(void* self, size_t size) {
    auto* chunks = static_cast<HostChunks*>(self);
    if (size > chunks->limit_ - chunks->given_ || size > kLargest) return nullptr;
    auto* memory = new (std::nothrow) uint64_t[(size + 7) / 8];
    if (memory == nullptr) return nullptr;
    chunks->given_ += size;
    chunks->chunks_.emplace_back(memory);
    return memory;
  }
  // The pools' free hook: memory goes back with the rest.
  static void Release(void*, void*) {}

  size_t given() const { return given_; }
  size_t count() const { return chunks_.size(); }

 private:
  size_t limit_;
  size_t given_ = 0;
  std::vector<std::unique_ptr<uint64_t[]>> chunks_;
};

}  // namespace game::auxlib
