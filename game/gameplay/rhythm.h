// game/gameplay/rhythm.h: the rhythm gameplay services the game flow calls: the four pads, the
// play timeline of the loaded chart, the chart loader, the scoring reset, the music pitch of the
// wind-down and the Visualiser's rich presence.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/gameplay/pads.h"
#include "game/gameplay/play_timeline.h"

namespace game {

class GameInstance;
struct SessionSettings;

// Loads the chart and its side files into chart events of the timeline; a file that cannot be
// read is a damaged disc.
void LoadChart(PlayTimeline& timeline, std::string_view chartPath);

// The music pitch exponent for a playback-rate ratio: log base D of the ratio, floored.
float ComputeMusicPitch(float ratio);

// The scoring fields of the session at song start: scores, statistics, both players' meters,
// the loop pass and the pitch of speed-up play.
void ResetPlayerScoring(SessionSettings& settings);

// In the Visualiser: the presence of the signed-in players, once the music has run a while.
void UpdateRichPresence(GameInstance& game);

}  // namespace game
