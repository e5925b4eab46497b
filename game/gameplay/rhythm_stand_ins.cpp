#include "game/foundation/not_built_yet.h"
#include "game/gameplay/rhythm.h"

namespace game {
namespace {
constexpr std::string_view kGameplay = "gameplay";
}  // namespace

void PlayTimeline::DeleteCallbacks() { NotBuiltYet(kGameplay, "PlayTimeline::DeleteCallbacks"); }

void ResetPlayTimeline(PlayTimeline&) { NotBuiltYet(kGameplay, "ResetPlayTimeline"); }
void ResetTimedCues(PlayTimeline&, float) { NotBuiltYet(kGameplay, "ResetTimedCues"); }
void LoadChart(PlayTimeline&, std::string_view) { NotBuiltYet(kGameplay, "LoadChart"); }
void ResetPlayerScoring(SessionSettings&) { NotBuiltYet(kGameplay, "ResetPlayerScoring"); }
void UpdateRichPresence(GameInstance&) { NotBuiltYet(kGameplay, "UpdateRichPresence"); }

}  // namespace game
