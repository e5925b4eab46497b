// game/flow/song_flow.h: the start and stop of a song. A started song stands in its count-in
// (play state 0) with the music loaded, at its start and paused, the chart loaded and the timed
// cues reset; the song-play update takes it from there. A restart keeps the loaded music and
// chart and resets everything else. A stopped song leaves no music, scene nodes, callbacks,
// track or song paths behind.
#pragma once

namespace game {

class GameInstance;

// The rich-presence context the song start sets for the signed-in players.
inline constexpr unsigned kPresenceContext = 0x8001;

void StartSong(GameInstance& game, bool restart);
void StopSong(GameInstance& game);
// The same song again, straight into song play (not through SetGameMode).
void RestartSong();

}  // namespace game
