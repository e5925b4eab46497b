/*
 * Start-up steps for the guest kernel: one publishes the kernel state as current, the other
 * commits the C run-time heap at its fixed address.
 */
#include "runtime/system/kernel_init.h"

#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/memory.h"

namespace loom::system {

Status InitializeKernel(Runtime& runtime, kernel::KernelState& kernel_state) {
  (void)runtime;
  kernel_state.MakeCurrent();
  return status::kSuccess;
}

bool InitHeap(uint32_t size_mb, memory::Memory& memory) {
  if (size_mb == 0 || size_mb > kMaxGuestHeapMb) {
    LOOM_LOG_ERROR("kernel", "Guest heap of {} MB refused (1 to {} MB)", size_mb, kMaxGuestHeapMb);
    return false;
  }
  // The cap keeps this within 32 bits: 768 MB is 0x30000000 bytes, ending at 0x70000000, where the
  // launch arguments begin.
  const uint32_t size = size_mb * 1024u * 1024u;
  if (!memory.Commit(kGuestHeapAddress, size, memory::Protect::kReadWrite, "loomcrt heap")) {
    LOOM_LOG_ERROR("kernel", "Guest heap of {} MB could not be committed at {:08X}", size_mb,
                   kGuestHeapAddress);
    return false;
  }
  return true;
}

}  // namespace loom::system
