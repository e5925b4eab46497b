// game/port/prompt_labels.h: the players' prompt-label modes kept equal to the port's settings,
// and the options page's label row tied to them.
#pragma once

#include <cstdint>

namespace game {

// Every running frame, before the messages: each player's record takes the mode of its setting,
// unless the options page shows that player's choice not yet saved; the page's label row follows.
void StepPromptLabels();
// Called by `Game.GetPlayerSettings` once it knows its player, before it reads the record: the
// options page edits that player, and the record (player 0 for an index other than 0 or 1) holds
// the mode in use.
void NoteOptionsBindingPlayer(int32_t player);

}  // namespace game
