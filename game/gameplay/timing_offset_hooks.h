// game/gameplay/timing_offset_hooks.h: where the port shifts the music time the gameplay judges
// against by the player's timing offset. The timeline reloads the offset when it resets and
// applies it at every step. Until the port installs its own, the time is left unchanged.
#pragma once

namespace game {

struct TimingOffsetHooks {
  void (*reload)() = nullptr;          // re-reads the player's setting
  float (*apply)(float time) = nullptr;  // the music time to judge against
};

// Null members fall back to "unchanged".
void SetTimingOffsetHooks(const TimingOffsetHooks& hooks);
void ReloadTimingOffsetHook();
float ApplyTimingOffsetHook(float time);

}  // namespace game
