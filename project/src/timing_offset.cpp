/*
 * The offset lives in two places: the flag, as text, and an atomic copy that the time correction
 * reads, so correcting a time parses nothing. Saving normalises the value, writes the flag and
 * then refreshes the copy from it. The copy is 0 until the first reload. The game reaches these
 * functions through the hook table set at the end.
 */
#include "project/src/timing_offset.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <string_view>

#include "game/gameplay/timing_offset_hooks.h"
#include "game/port/options_menu.h"
#include "project/src/port/prompt_labels.h"
#include "project/src/port_flags.h"
#include "runtime/cvar/cvar.h"
#include "runtime/logging/logging.h"

namespace fwk {
namespace {

// Written by the first timeline reset on the start-up job's thread, read on the main thread.
std::atomic<int32_t> g_timingOffsetMs{0};

constexpr std::string_view kTimingOffsetFlag = "fwk_timing_offset_ms";

}  // namespace

int32_t SavedTimingOffsetMs() {
  int32_t value = 0;
  // A failed parse sets the value back to 0, whatever the parse left in it.
  if (!ParseFlagInteger(loom::cvar::GetFlagByName(kTimingOffsetFlag), value)) value = 0;
  return game::NormaliseTimingOffsetMs(value);
}

void ReloadTimingOffset() {
  g_timingOffsetMs.store(SavedTimingOffsetMs(), std::memory_order_release);
}

bool SaveTimingOffsetMs(int32_t ms) {
  loom::cvar::SetFlagByName(kTimingOffsetFlag,
                            FormatFlagInteger(game::NormaliseTimingOffsetMs(ms)));
  const bool saved = SavePortConfig();
  // Reloaded whether or not the save worked, since the flag already holds the new value, and
  // before the warning, which prints the cached one.
  ReloadTimingOffset();
  if (!saved) {
    LOOM_LOG_WARN("core", "FWK: timing offset {} ms not saved; it holds until the game ends",
                  CachedTimingOffsetMs());
  }
  return saved;
}

int32_t CachedTimingOffsetMs() { return g_timingOffsetMs.load(std::memory_order_acquire); }

float ApplyTimingOffset(float time) {
  const int32_t offset = CachedTimingOffsetMs();
  if (offset == 0 || !std::isfinite(time)) return time;
  // With an offset of 50, a time of 12.0 s becomes 11.95 s. The sum is done in double, so it is
  // rounded to float only once.
  return static_cast<float>(static_cast<double>(time) - offset / 1000.0);
}

void InstallTimingOffsetHooks() {
  game::SetTimingOffsetHooks(
      {&ReloadTimingOffset, &ApplyTimingOffset, &SavedTimingOffsetMs, &SaveTimingOffsetMs});
}

void RemoveTimingOffsetHooks() { game::SetTimingOffsetHooks({}); }

}  // namespace fwk
