// game/flow/game_mode.h: the game's top-level mode (song play, front end, Visualiser) and the
// session starters that the script layer's session binding calls. SetGameMode is the one way
// to change the mode with its side effects: a song starts, stops or the Visualiser starts.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

class GameInstance;

inline constexpr int32_t kGameModeSongPlay = 0;
inline constexpr int32_t kGameModeFrontEnd = 1;
inline constexpr int32_t kGameModeVisualiser = 2;

// Song play starts the song (a restart when it was already playing), the front end stops it, the
// Visualiser takes over the background music; in every case the loop voices follow at time 0.
void SetGameMode(GameInstance& game, int32_t mode);

// The starters of the session types 0, 1, 4, 5, 7 and 8 (song play) and 6 and 9 (Visualiser).
// Types 2 and 3 have none.
void StartSessionType0();
void StartSessionType1();
void StartSessionType4();
void StartSessionType5(int32_t variantArg);
void StartVisualiserType6();
void StartSessionType7();
void StartSessionType8();
void StartVisualiserType9();

// Back to the front end.
void ReturnToFrontEnd();

// Chooses the song the next start loads: the catalogue's song of that name. A name the
// catalogue does not hold changes nothing (and is logged).
void SelectSongByName(std::string_view name);

}  // namespace game
