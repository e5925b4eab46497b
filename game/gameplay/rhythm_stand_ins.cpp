/*
 * These definitions do no gameplay work: each reports its own name to NotBuiltYet under one shared
 * area name and ignores its arguments. Those that return a value answer zero, and EndFreeze alone
 * also changes state.
 */
#include "game/flow/session_settings.h"
#include "game/foundation/not_built_yet.h"
#include "game/gameplay/rhythm.h"

namespace game {
namespace {
constexpr std::string_view kGameplay = "gameplay";
}  // namespace

void PlayTimeline::DeleteCallbacks() { NotBuiltYet(kGameplay, "PlayTimeline::DeleteCallbacks"); }
void PlayTimeline::Step(float) { NotBuiltYet(kGameplay, "PlayTimeline::Step"); }
void PlayTimeline::RearmEvents(float) { NotBuiltYet(kGameplay, "PlayTimeline::RearmEvents"); }

int32_t PlayerState::UpdateMeterCues(float) {
  NotBuiltYet(kGameplay, "PlayerState::UpdateMeterCues");
  return 0;
}
// Callers rely on the freeze having ended.
void PlayerState::EndFreeze() {
  NotBuiltYet(kGameplay, "PlayerState::EndFreeze");
  // While this is nonzero, GetRatingValue answers kFrozenRating whatever the meter holds; clearing
  // it puts the rating back on the thresholds.
  meterFrozen = 0;
}

float ComputeMusicPitch(float) {
  NotBuiltYet(kGameplay, "ComputeMusicPitch");
  // Zero is the logarithm of a ratio of 1, so every ratio gets the exponent of unchanged speed.
  return 0.0f;
}

void ResetPlayTimeline(PlayTimeline&) { NotBuiltYet(kGameplay, "ResetPlayTimeline"); }
void ResetTimedCues(PlayTimeline&, float) { NotBuiltYet(kGameplay, "ResetTimedCues"); }
void LoadChart(PlayTimeline&, std::string_view) { NotBuiltYet(kGameplay, "LoadChart"); }
void ResetPlayerScoring(SessionSettings&) { NotBuiltYet(kGameplay, "ResetPlayerScoring"); }
void UpdateRichPresence(GameInstance&) { NotBuiltYet(kGameplay, "UpdateRichPresence"); }

}  // namespace game
