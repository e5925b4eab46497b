// game/foundation/display_rate.h: the display refresh rate that per-frame steps divide by.
// The game's start-up sets it from the video mode; until then it holds the module's start
// value.
#pragma once

namespace game {

float& DisplayRefreshRate();

}  // namespace game
