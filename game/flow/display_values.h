// game/flow/display_values.h: values of the game flow that the result screens show: the players'
// result counts of the last song, the game's caption texts, the run multiplier and the chart's
// tempo value.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace game {

class GameInstance;

// g_playerResultCounts: written at the end of a song, one count per player slot.
std::array<uint32_t, 4>& PlayerResultCounts();
// One of the game object's four narrow caption texts (0 to 3), which stopping a song empties.
std::string_view GameCaption(GameInstance& game, int32_t index);
// The run multiplier of the game's settings block.
float RunMultiplier();
// The chart's fourth header value (its tempo), as the chart load stored it.
float ChartHeaderValue();

}  // namespace game
