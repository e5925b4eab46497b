// game/flow/song_results.h: what a played song leaves behind. The current song is the one whose
// music the stream holds, found again in the catalogue by its track name whenever it is needed.
#pragma once

namespace game {

class GameInstance;
struct Song;

// The catalogue entry of the current song, or null.
Song* FindCurrentSongEntry(GameInstance& game);

}  // namespace game
