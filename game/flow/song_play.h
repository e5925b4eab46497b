// game/flow/song_play.h: song play frame by frame. GameUpdate runs once per frame of game mode 0
// and takes the song through its play states: the count-in on the count-in sound's clock, play
// with lane input from the pads, the wind-down with its falling pitch, failure, and the results
// with their looping music. Every frame it also flies the play camera along its two tracks in
// step with the beat, sets the pads' rumble and refreshes the view block the renderer and the
// fireworks read. The order of its steps matters: later steps read what earlier ones wrote in
// the same frame.
#pragma once

#include <cstdint>

namespace game {

class GameInstance;
struct SongGroup;
struct Vector3;

inline constexpr int32_t kPlayStateCountIn = 0;
inline constexpr int32_t kPlayStatePlaying = 1;
inline constexpr int32_t kPlayStateFailed = 2;
inline constexpr int32_t kPlayStateResults = 3;
inline constexpr int32_t kPlayStateWindDown = 4;

// The pause word's value that holds the whole song-play clock and allows single effect steps.
inline constexpr int32_t kPauseHeld = 2;

// One frame of song play (game mode 0).
void GameUpdate(GameInstance& game);

// Forgets that the count-in clock has heard the count-in sound: a new count-in begins (every
// play-state change and the start of a song).
void RestartCountInClock();

// Switches the play state with its side effects: 0 restarts the music paused at its start, 1
// starts play from time 0.0, 2 fails the song, 3 computes and shows its results, 4 begins the
// wind-down. The state is stored first, whatever its value; other values do nothing more.
void SetPlayState(GameInstance& game, int32_t state);

// The beat pulse at a music time: 1.0 on the beat, falling to 0.0 half-way and rising back to
// 1.0 at the next beat. No tempo (0.0 or less, or not a number) counts as standing on the beat.
float BeatPulse(float tempo, float loopTime);

// The play camera, the rumble and the view of one frame, with the frame's loop flag for the
// camera tracks.
void UpdatePlayCamera(GameInstance& game, int32_t loopFlag);

// The mirrored view of the water's reflection pass: the view matrix after a mirror in the
// horizontal plane the water height gives. Made wherever the view matrix is set, so that no
// frame reflects through an empty matrix.
void BuildReflectionView(GameInstance& game);

// The view block from the current view record: world and view, the mirrored view, the three
// transposed world-view-projection products (with the projection as it stood) and, last, the
// projection rebuilt from the record. `target` is the frame's look-at point.
void UpdateViewPool(GameInstance& game, const Vector3& target);

// The catalogue group of the song the music stream plays, or null.
SongGroup* GetCurrentSongGroup(GameInstance& game);
// Whether the current song's progress bit (level x 35 + its catalogue index) is set in the
// active player's profile.
bool IsCurrentSongBitSet(GameInstance& game);

}  // namespace game
