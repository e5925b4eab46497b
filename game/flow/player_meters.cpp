#include <cmath>
#include <cstddef>

#include "game/flow/session_settings.h"
#include "game/module_data.h"

namespace game {
namespace {

// Below 0.0 first, then above the full meter: a meter that stands above a lowered full meter
// (after a change of level or tuning) comes down with the next change.
void ClampMeter(float& meter) {
  if (0.0f > meter) meter = 0.0f;
  const float full = md::Data().meterMax;
  if (meter > full) meter = full;
}

void ChangeMeter(uint32_t player, float delta) {
  float& meter = Session().players[player & 0xFFFFu].meter;
  meter = meter + delta;
  ClampMeter(meter);
}

}  // namespace

void PlayerState::DecreaseMeter(uint32_t player, float amount) { ChangeMeter(player, -amount); }

void PlayerState::IncreaseMeter(uint32_t player, float amount) { ChangeMeter(player, amount); }

void PlayerState::OnLanePress() {
  const auto& md = md::Data();
  const auto& costs = md.lanePressCost;
  // The level comes from a script through the session starters; one outside the table costs
  // what the first level costs rather than reading past it.
  const int32_t level = Session().levelIndex;
  const float cost =
      costs[level >= 0 && static_cast<size_t>(level) < costs.size() ? static_cast<size_t>(level)
                                                                    : 0];
  if (meterFrozen == 0) {
    meter = meter - cost;
    ClampMeter(meter);
  } else {
    // One rounding, as the game's multiply-add gives it.
    frozenTime = std::fma(cost, md.kFrozenPressFactor, frozenTime);
  }
}

}  // namespace game
