// game/fireworks/effect_countdowns.h: the four colour countdowns that fireworks of colours 0, 2,
// 4 and 6 start, and the scene cue that turns an expiry into a target of the renderer's colour
// history. Counted in play-timeline steps; main thread only.
#pragma once

#include <array>
#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

inline constexpr int32_t kCountdownIdle = -1;
inline constexpr int32_t kCountdownStart = 5;

// Entry `entry` of the effect colour table g_effectColours (red, green, blue, alpha).
Vector4 EffectColour(int entry);

// g_effectCountdowns (idle -1, running 5 down to 1, expiring 0) and g_sceneCueCode (-1: none).
std::array<int32_t, 4>& EffectCountdowns();
int32_t& SceneCueCode();

// Colour index 0, 2, 4 or 6 (re)starts countdown 0, 1, 2 or 3 at 5; any other index nothing.
void StartEffectCountdown(uint32_t colourIndex);
// One play-timeline step: lowers the running countdowns, decides this step's cue (blending two
// colours launched close together) and applies it.
void TickEffectCountdowns();
// Codes 0 to 7: the cue's colour scaled and biased, sent to the colour history.
void ApplySceneCue(int32_t code);

}  // namespace game
