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

}  // namespace game
