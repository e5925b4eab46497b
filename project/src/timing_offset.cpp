#include "project/src/timing_offset.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "game/gameplay/timing_offset_hooks.h"
#include "game/port/options_menu.h"
#include "project/src/port_flags.h"
#include "runtime/cvar/cvar.h"

namespace fwk {
namespace {

// Written by the first timeline reset on the start-up job's thread, read on the main thread.
std::atomic<int32_t> g_timingOffsetMs{0};

}  // namespace

void ReloadTimingOffset() {
  int32_t value = 0;
  if (!ParseFlagInteger(loom::cvar::GetFlagByName("fwk_timing_offset_ms"), value)) value = 0;
  g_timingOffsetMs.store(game::NormaliseTimingOffsetMs(value), std::memory_order_release);
}

int32_t CachedTimingOffsetMs() { return g_timingOffsetMs.load(std::memory_order_acquire); }

float ApplyTimingOffset(float time) {
  const int32_t offset = CachedTimingOffsetMs();
  if (offset == 0 || !std::isfinite(time)) return time;
  return static_cast<float>(static_cast<double>(time) - offset / 1000.0);
}

void InstallTimingOffsetHooks() {
  game::SetTimingOffsetHooks({&ReloadTimingOffset, &ApplyTimingOffset});
}

void RemoveTimingOffsetHooks() { game::SetTimingOffsetHooks({}); }

}  // namespace fwk
