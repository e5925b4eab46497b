/*
 * Both entry points end in one routine, which logs the failure text and ends the process with
 * status 3.
 */
#include "game/flow/disc_error.h"

#include <cstdlib>
#include <string>

#include "runtime/logging/logging.h"

namespace game {
namespace {

uint32_t g_mainThreadId = 0;

constexpr int kDiscErrorExitStatus = 3;

[[noreturn]] void ShowDirtyDiscErrorUi(std::string_view failure) {
  LOOM_LOG_ERROR("core", "Disc error: the game data could not be read: {}", failure);
  // std::_Exit runs no destructors or exit handlers, so the log is flushed here first.
  loom::FlushLogging();
  std::_Exit(kDiscErrorExitStatus);
}

}  // namespace

uint32_t& MainThreadId() { return g_mainThreadId; }

void ReportDiscError(std::string_view message) { DiscErrorLoop(message); }

void DiscErrorLoop(std::string_view failure) { ShowDirtyDiscErrorUi(failure); }

}  // namespace game
