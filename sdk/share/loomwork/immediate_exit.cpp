/*
 * Ends the process through a replaceable function guarded by a mutex.
 */
#include "sdk/share/loomwork/immediate_exit.h"

#include <cstdlib>
#include <mutex>
#include <utility>

namespace loom {
namespace {

std::mutex g_immediateExitMutex;
ImmediateExit g_immediateExit;

}  // namespace

void ExitImmediately(int status) {
  ImmediateExit exit;
  {
    std::lock_guard lock(g_immediateExitMutex);
    // Calls a copy after the lock is released, so an installed exit may itself call
    // SetImmediateExit without deadlock.
    exit = g_immediateExit;
  }
  if (!exit) {
    std::_Exit(status);
  }
  exit(status);
}

ImmediateExit SetImmediateExit(ImmediateExit exit) {
  std::lock_guard lock(g_immediateExitMutex);
  return std::exchange(g_immediateExit, std::move(exit));
}

}  // namespace loom
