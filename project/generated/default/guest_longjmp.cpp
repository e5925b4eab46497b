#include "project/generated/default/guest_longjmp.h"

#include <cstdlib>
#include <unordered_map>

#include "runtime/logging/logging.h"

namespace {

// Nodes of an unordered map do not move, so a buffer stays where its setjmp wrote it however
// many entries follow.
using GuestJmpBufMap = std::unordered_map<uint32_t, GuestJmpBuf>;

thread_local GuestJmpBufMap* t_guestJmpBufs = nullptr;  // null until this thread made its map

struct GuestJmpBufExitHook {
  ~GuestJmpBufExitHook() { GuestJmpBufThreadExit(); }
};

GuestJmpBufMap& ThreadGuestJmpBufs() {
  if (!t_guestJmpBufs) {
    t_guestJmpBufs = new GuestJmpBufMap;
    // Constructed once per thread, here: its destructor runs when the thread ends.
    thread_local GuestJmpBufExitHook exit_hook;
    (void)exit_hook;
  }
  return *t_guestJmpBufs;
}

}  // namespace

GuestJmpBuf& GuestJmpBufFor(uint32_t address) { return ThreadGuestJmpBufs()[address]; }

void GuestLongjmp(uint32_t address, int value) {
  GuestJmpBufMap& map = ThreadGuestJmpBufs();
  const auto found = map.find(address);
  if (found == map.end()) {
    LOOM_LOG_CRITICAL("cpu", "longjmp to jump buffer {:08X} without a setjmp on this thread",
                      address);
    loom::logging::FlushLogging();
    std::abort();
  }
  found->second.value = value == 0 ? 1 : value;
  std::longjmp(found->second.buffer, found->second.value);
}

void GuestJmpBufThreadExit() {
  delete t_guestJmpBufs;
  t_guestJmpBufs = nullptr;
}
