// game/gameplay/timing_offset_hooks.h: where the port shifts the music time the gameplay judges
// against by the player's timing offset. The timeline reloads the offset when it resets and
// applies it at every step; the calibration page reads and saves the setting. Until the port
// installs its own, the time is left unchanged and the setting reads 0.
#pragma once

#include <cstdint>

namespace game {

struct TimingOffsetHooks {
  void (*reload)() = nullptr;            // re-reads the player's setting
  float (*apply)(float time) = nullptr;  // the music time to judge against
  int32_t (*get)() = nullptr;            // the saved setting in ms, as the timeline applies it
  // Sets the setting and reloads it; false when it could not be written to the file (it is
  // still in effect for the run).
  bool (*set)(int32_t ms) = nullptr;
};

// Null members fall back to "unchanged".
void SetTimingOffsetHooks(const TimingOffsetHooks& hooks);
void ReloadTimingOffsetHook();
float ApplyTimingOffsetHook(float time);
// The saved offset in ms: a multiple of 10 from -200 to 200.
int32_t GetTimingOffsetMs();
// Clamped and rounded as the getter answers, saved before it returns, then in effect. False when
// the save failed (the offset is in effect all the same); true without the port's hooks.
bool SetTimingOffsetMs(int32_t ms);

}  // namespace game
