// project/src/port/prompt_labels.h: the players' prompt-label settings (fwk_redaro_labels for
// player 1, fwk_player_two_redaro_labels for player 2): -1 automatic, 0 none, 1 arrows, 2 face
// buttons. Automatic follows the controller: face buttons while a gamepad is connected.
#pragma once

#include <cstdint>

namespace fwk {

// The mode the game uses for player 0 or 1 (any other index reads player 1's setting).
uint32_t GetPromptLabelMode(int32_t player);
// Stores a mode chosen on the options page and saves the configuration; a mode above 2 is
// ignored, and automatic is never written here.
void SetPromptLabelMode(int32_t player, uint32_t mode);

// Saves the configuration to the application's file, when there is an application with one.
// False when that save failed (logged by the flag layer); the flags keep their values for the run.
bool SavePortConfig();

}  // namespace fwk
