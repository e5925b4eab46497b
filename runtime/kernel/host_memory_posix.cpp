/*
 * Takes aligned blocks from the C library's aligned_alloc, so plain free releases them.
 */
#include <cstdlib>

#include "runtime/kernel/host_memory.h"

namespace loom::kernel {

void* HostAlignedAlloc(size_t size, size_t alignment) {
  return std::aligned_alloc(alignment, size);
}

void HostAlignedFree(void* block) { std::free(block); }

}  // namespace loom::kernel
