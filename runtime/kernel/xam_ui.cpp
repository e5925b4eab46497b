/*
 * Serves the title's requests for system screens through hooks that the host installs. The sign-in
 * panel and gamer card calls just log and succeed, and the achievements call runs its hook or
 * logs. The disc error call goes one way: it takes a lock it never gives back, logs, shows the
 * message, terminates the title, cleans up and ends the process.
 */
#include "runtime/kernel/xam_ui.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"

namespace loom::kernel {
namespace {
// Held by the first caller until the process ends; later callers block on it for good.
std::mutex g_dirtyDiscScreen;
std::atomic<DirtyDiscScreen> g_dirtyDiscShow{nullptr};
std::mutex g_dirtyDiscCleanupMutex;
DirtyDiscCleanup g_dirtyDiscCleanup;
std::mutex g_achievementsScreenMutex;
AchievementsScreen g_achievementsScreen;
}  // namespace

void SetDirtyDiscScreen(DirtyDiscScreen screen) {
  g_dirtyDiscShow.store(screen, std::memory_order_release);
}

void SetDirtyDiscCleanup(DirtyDiscCleanup cleanup) {
  std::lock_guard lock(g_dirtyDiscCleanupMutex);
  g_dirtyDiscCleanup = std::move(cleanup);
}

void XShowDirtyDiscErrorUI(uint32_t userIndex, std::string_view detail) {
  g_dirtyDiscScreen.lock();
  LOOM_LOG_ERROR("kernel", "Disc error (user {}): the game data could not be read: {}", userIndex,
                 detail);
  // The system's screen says only that the disc cannot be read; what failed goes to the log.
  if (const DirtyDiscScreen show = g_dirtyDiscShow.load(std::memory_order_acquire)) {
    // Called on the failing thread before the title is terminated, so the steps below wait until
    // the hook returns.
    show(
        "The game data could not be read.\n\nCheck that the game data folder is complete and "
        "readable; the log names what failed.");
  }
  if (kernel::KernelState* kernel = kernel::KernelState::current()) kernel->TerminateTitle();
  DirtyDiscCleanup cleanup;
  {
    std::lock_guard lock(g_dirtyDiscCleanupMutex);
    // Copied so that the cleanup runs without the mutex and may call SetDirtyDiscCleanup without
    // deadlock.
    cleanup = g_dirtyDiscCleanup;
  }
  if (cleanup) cleanup();
  // _Exit runs no static destructors or atexit handlers, so the log is flushed by hand, and after
  // the cleanup so that its lines are included.
  logging::FlushLogging();
  std::_Exit(kDirtyDiscExitStatus);
}

uint32_t XShowSigninUI(uint32_t panes, uint32_t flags) {
  LOOM_LOG_INFO("kernel", "Sign-in panel asked for ({} panes, flags {:08X}): nothing to sign in to",
                panes, flags);
  return 0;
}

uint32_t XShowGamerCardUI(uint32_t userIndex, uint64_t xuid) {
  LOOM_LOG_INFO("kernel", "Gamer card asked for by user {}: XUID {:016X}", userIndex, xuid);
  return 0;
}

void SetAchievementsScreen(AchievementsScreen screen) {
  std::lock_guard lock(g_achievementsScreenMutex);
  g_achievementsScreen = std::move(screen);
}

uint32_t XShowAchievementsUI(uint32_t userIndex) {
  AchievementsScreen show;
  {
    std::lock_guard lock(g_achievementsScreenMutex);
    show = g_achievementsScreen;
  }
  // The mutex is already free here, so the overlay hook may install another screen while it runs.
  if (show) {
    show();
  } else {
    LOOM_LOG_INFO("kernel", "Achievements panel asked for by user {}: no overlay to open",
                  userIndex);
  }
  return 0;
}

}  // namespace loom::kernel
