// game/gameplay/rating_value.h: a player's rating, shown by the result screens.
#pragma once

namespace game {

struct PlayerState;

// One of the rating constants chosen by the player's meter, or the frozen-meter constant.
float GetRatingValue(const PlayerState& player);

}  // namespace game
