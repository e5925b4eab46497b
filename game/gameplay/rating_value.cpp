#include "game/gameplay/rating_value.h"

#include "game/foundation/not_built_yet.h"

namespace game {

float GetRatingValue(const PlayerState&) {
  NotBuiltYet("gameplay", "GetRatingValue");
  return 0.0f;
}

}  // namespace game
