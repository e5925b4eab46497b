#include "runtime/kernel/xam_ui.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"
#include "runtime/ui/message_box.h"

namespace loom::kernel {
namespace {
// Held by the first caller until the process ends; later callers block on it for good.
std::mutex g_dirtyDiscScreen;
}  // namespace

void XShowDirtyDiscErrorUI(uint32_t userIndex, std::string_view detail) {
  g_dirtyDiscScreen.lock();
  LOOM_LOG_ERROR("kernel", "Disc error (user {}): the game data could not be read: {}", userIndex,
                 detail);
  // The system's screen says only that the disc cannot be read; what failed goes to the log.
  ui::ShowSimpleMessageBox(ui::SimpleMessageBoxType::kError,
                           "The game data could not be read.\n\nCheck that the game data folder is "
                           "complete and readable; the log names what failed.");
  if (kernel::KernelState* kernel = kernel::KernelState::current()) kernel->TerminateTitle();
  logging::FlushLogging();
  std::_Exit(kDirtyDiscExitStatus);
}

}  // namespace loom::kernel
