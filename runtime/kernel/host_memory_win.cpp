/*
 * Pairs _aligned_malloc with _aligned_free, since plain free must not take these blocks.
 */
#include <malloc.h>

#include "runtime/kernel/host_memory.h"

namespace loom::kernel {

void* HostAlignedAlloc(size_t size, size_t alignment) { return _aligned_malloc(size, alignment); }

void HostAlignedFree(void* block) { _aligned_free(block); }

}  // namespace loom::kernel
