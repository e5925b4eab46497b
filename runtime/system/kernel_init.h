// runtime/system: the runtime's kernel initialiser (what RuntimeConfig::kernel_initialiser is set
// to), and the guest C run-time heap a title may ask for.
#pragma once

#include <cstdint>

#include "runtime/status.h"

namespace loom {
class Runtime;
}
namespace loom::kernel {
class KernelState;
}
namespace loom::memory {
class Memory;
}

namespace loom::system {

// Makes the runtime's kernel state the current one, so that console calls made by game code and
// the C run time's exit table find it.
Status InitializeKernel(Runtime& runtime, kernel::KernelState& kernel_state);

// Where the guest C run-time heap lies: below the launch arguments, away from the game image.
inline constexpr uint32_t kGuestHeapAddress = 0x40000000u;  // stand-in address
inline constexpr uint32_t kMaxGuestHeapMb = 768;

// Commits the guest C run-time heap of `size_mb` megabytes. False, with an error line, for a size
// of 0 or above kMaxGuestHeapMb, or when the region is taken or cannot be committed.
bool InitHeap(uint32_t size_mb, memory::Memory& memory);

}  // namespace loom::system
