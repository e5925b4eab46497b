// project/src/achievement_names.h: the game's achievements named from its own texts, for the
// toast and the achievements overlay.
#pragma once

#include "runtime/ui/achievement_info.h"

namespace fwk {

// Gives an achievement the name and the line saying what earned it that the game's language
// file holds for its id (game/port/text_ids.h), in the game's language; true once named. One the
// game does not award keeps what it has (true); false while the texts cannot be read: the game's
// frame holds the interface's lock, which the UI thread never waits for, or the game has not
// read its texts yet. Texts once taken are kept for the run.
bool NameAchievementFromGameTexts(loom::ui::AchievementInfo& info);

}  // namespace fwk
