// game/flow/song_play.h: the game flow's song-play update and the lookup of the current song's
// group, which the frame tick and the song start call.
#pragma once

namespace game {

class GameInstance;
struct SongGroup;

// One frame of song play (game mode 0).
void GameUpdate(GameInstance& game);
// The catalogue group of the song the music stream plays, or null.
SongGroup* GetCurrentSongGroup(GameInstance& game);
// Whether the current song's progress bit (level x 35 + its catalogue index) is set in the
// active player's profile.
bool IsCurrentSongBitSet(GameInstance& game);

}  // namespace game
