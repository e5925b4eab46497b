// runtime/kernel/host_memory.h: aligned blocks of host memory, from the host's own allocator
// (host_memory_posix.cpp, host_memory_win.cpp).
#pragma once

#include <cstddef>

namespace loom::kernel {

// `size` bytes aligned to `alignment` (a power of two; `size` a multiple of it), or null.
void* HostAlignedAlloc(size_t size, size_t alignment);
// Takes what HostAlignedAlloc gave; null does nothing.
void HostAlignedFree(void* block);

}  // namespace loom::kernel
