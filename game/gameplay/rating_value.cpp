/*
 * Picks a player's rating: a frozen meter wins over its value, and otherwise three thresholds are
 * tested in turn, a meter equal to one passing on to the next test.
 */
#include "game/gameplay/rating_value.h"

#include "game/flow/session_settings.h"
#include "game/module_data.h"

namespace game {

float GetRatingValue(const PlayerState& player) {
  const auto& md = md::Data();
  if (player.meterFrozen != 0) return md.kFrozenRating;
  const auto& thresholds = md.kRatingThresholds;
  if (player.meter < thresholds[0]) return 1.0f;
  if (player.meter < thresholds[1]) return md.kRatings[0];
  if (player.meter < thresholds[2]) return md.kRatings[1];
  return md.kRatings[2];  // a NaN meter too
}

}  // namespace game
