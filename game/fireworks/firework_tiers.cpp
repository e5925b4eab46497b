/*
 * Picks the preset and tier a firework is built from, and the values that depend on the session's
 * level. A kind leads to a preset index, a value compared with two thresholds leads to a tier, and
 * that tier is copied out to the caller. The two level selectors share one test of the session and
 * fall back to 1.
 */
#include "game/fireworks/firework_tiers.h"

#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/firework_preset.h"
#include "game/module_data.h"

namespace game {
namespace {

// Indexed by kind - 2, so kind 5 reads entry 3 and gets preset 6. Preset 10 is absent here: it is
// kFixedPresetIndex, reached only through useFixed.
constexpr int kPresetByKind[] = {0, 1, 2, 6, 7, 4, 3, 5, 8, 11, 12, 13, 16, 14, 15, 17, 9};

// The level index of a two-player session, or -1 when the per-level tables do not apply.
int32_t TwoPlayerLevel() {
  const SessionSettings& session = Session();
  if (session.twoPlayerVariant == -1) return -1;
  return session.levelIndex >= 0 && session.levelIndex < kLevelCount ? session.levelIndex : -1;
}

}  // namespace

int ChooseTier(float value) {
  const auto& md = md::Data();
  if (value > md.fireworkTuning_tier2Threshold) return 2;
  if (value > md.fireworkTuning_tier1Threshold) return 1;
  return 0;
}

int PresetIndexForKind(int32_t kind) {
  return kind >= 2 && kind <= 18 ? kPresetByKind[kind - 2] : 0;
}

FireworkPresetTier* CopyPresetTier(FireworkPresetTier* out, const FireworkPreset& preset,
                                   float value) {
  *out = preset.tiers[static_cast<size_t>(ChooseTier(value))];
  return out;
}

FireworkPresetTier* CopyEffectPreset(FireworkPresetTier* out, int32_t kind, bool useFixed,
                                     float value) {
  // The fixed preset overrides the kind only; the tier still follows value.
  const int index = useFixed ? kFixedPresetIndex : PresetIndexForKind(kind);
  return CopyPresetTier(out, FireworkPresets()[static_cast<size_t>(index)], value);
}

float SelectLevelValue() {
  const int32_t level = TwoPlayerLevel();
  return level < 0 ? 1.0f : md::Data().fireworkTuning_levelValues[static_cast<size_t>(level)];
}

float SelectLevelCountScale() {
  const int32_t level = TwoPlayerLevel();
  return level < 0 ? 1.0f : md::Data().fireworkTuning_levelCountScales[static_cast<size_t>(level)];
}

void SelectEffectTier(GameInstance& game, int32_t player, float value) {
  const float tier = md::Data().kEffectTierValues[static_cast<size_t>(ChooseTier(value))];
  // The mask keeps the index at 0 or 1 for any player number: 2 lands on 0.
  game.effectTier[static_cast<size_t>(player) & 1] = tier;
}

}  // namespace game
