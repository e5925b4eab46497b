// project/src/timing_offset.h: the player's hit timing offset (fwk_timing_offset_ms) applied to
// the music time the gameplay judges against: a positive offset accepts later hits.
#pragma once

#include <cstdint>

namespace fwk {

// Re-reads the setting into the cached offset: clamped to -200 to 200 ms and rounded half away
// from zero to a multiple of 10. A setting that does not read as a number counts as 0.
void ReloadTimingOffset();
// The cached offset in milliseconds.
int32_t CachedTimingOffsetMs();
// The saved setting, clamped and rounded as the reload does (not the cached value).
int32_t SavedTimingOffsetMs();
// Stores `ms` clamped and rounded as the flag, saves the configuration file (even when the value
// is unchanged, so a confirmed page always leaves the file as shown) and reloads the cache. False
// when the file could not be written: the offset is in effect for the run all the same.
bool SaveTimingOffsetMs(int32_t ms);
// `time` less the offset in seconds; unchanged when the offset is 0 or the time is not finite.
float ApplyTimingOffset(float time);

// Installs the four above as the game's timing-offset hooks; the next clears them.
void InstallTimingOffsetHooks();
void RemoveTimingOffsetHooks();

}  // namespace fwk
