#include "runtime/kernel/xam_ui.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"

namespace loom::kernel {
namespace {
// Held by the first caller until the process ends; later callers block on it for good.
std::mutex g_dirtyDiscScreen;
std::atomic<DirtyDiscScreen> g_dirtyDiscShow{nullptr};
}  // namespace

void SetDirtyDiscScreen(DirtyDiscScreen screen) {
  g_dirtyDiscShow.store(screen, std::memory_order_release);
}

void XShowDirtyDiscErrorUI(uint32_t userIndex, std::string_view detail) {
  g_dirtyDiscScreen.lock();
  LOOM_LOG_ERROR("kernel", "Disc error (user {}): the game data could not be read: {}", userIndex,
                 detail);
  // The system's screen says only that the disc cannot be read; what failed goes to the log.
  if (const DirtyDiscScreen show = g_dirtyDiscShow.load(std::memory_order_acquire)) {
    show(
        "The game data could not be read.\n\nCheck that the game data folder is complete and "
        "readable; the log names what failed.");
  }
  if (kernel::KernelState* kernel = kernel::KernelState::current()) kernel->TerminateTitle();
  logging::FlushLogging();
  std::_Exit(kDirtyDiscExitStatus);
}

}  // namespace loom::kernel
