// game/fireworks/firework_tiers.h: which tier of which preset a firework is built from, the
// per-level values of a session and the players' effect tiers. Main thread; the presets are
// only read.
#pragma once

#include <cstdint>

#include "game/foundation/firework_preset_record.h"

namespace game {

class GameInstance;

inline constexpr int kFixedPresetIndex = 10;  // every kind's preset while the meter is frozen

// Tier 2 above the upper threshold, else tier 1 above the lower one, else tier 0; strict, so a
// value on a threshold (or NaN) falls to the lower tier. Tier 3 is never chosen.
int ChooseTier(float value);
// The preset of a kind (2 to 18); preset 0 for any other kind.
int PresetIndexForKind(int32_t kind);

FireworkPresetTier* CopyPresetTier(FireworkPresetTier* out, const FireworkPreset& preset,
                                   float value);
FireworkPresetTier* CopyEffectPreset(FireworkPresetTier* out, int32_t kind, bool useFixed,
                                     float value);

// The level reset value that a song start hands to the particle system: 1 outside two-player
// sessions and for a level index outside 0 to 2.
float SelectLevelValue();
// Its twin: the level's count scale in a two-player session, else 1.
float SelectLevelCountScale();

// Stores one of three tier values, by the same thresholds, as the player's effect tier.
void SelectEffectTier(GameInstance& game, int32_t player, float value);

}  // namespace game
