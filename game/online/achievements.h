// game/online/achievements.h: the game's achievement awards.
#pragma once

#include <cstdint>

namespace game {

class GameInstance;

// The achievements of `mask` (bits 0 to 10 are ids 1 to 11, bit 11 is id 13; other bits are
// ignored) for the user in the session's option byte 0 (0xFF: none); nothing without a user or
// with an empty mask. Returns once the write has completed.
void AwardAchievements(GameInstance& game, uint32_t mask);

}  // namespace game
