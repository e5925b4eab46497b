// game/fireworks/chart_shells.h: the shells of the chart's events in the point-sprite pool: a
// shell launched for an event, the burst it resolves into, and the renderer's effect
// countdowns that every timeline step advances.
#pragma once

#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

class ChartEvent;
class ShellRecord;
struct ParameterTable;

// One shell of the pool for the event: source 0, the lane mask and code, in flight, the life
// left, the launch position, and a scene node owned by the event in the timeline's scene list.
// The event takes the shell counter as its shell serial; the counter then advances.
void LaunchShell(const Vector3& launch, const Vector3& burst, int32_t laneCode, uint32_t laneMask,
                 ChartEvent& event, uint8_t special, float flightTime, float life);
// The burst of a resolved shell at its position: firework kind 2 to 20, the two lane codes, a
// catalogue entry or null, the player, size and accuracy, the two flags.
void SpawnEffect(ShellRecord& shell, int32_t kind, int32_t laneCode, int32_t secondLaneCode,
                 ParameterTable* entry, int32_t player, float size, float accuracy, uint8_t flagA,
                 uint8_t flagB);
// Counts the renderer's effect countdowns down by a step.
void TickEffectCountdowns();

}  // namespace game
