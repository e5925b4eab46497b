// game/foundation/firework_preset_record.h: the tuning record of a firework kind, four tiers of
// thirteen values each. What the values mean is the fireworks code's business; it copies a tier
// as one 52-byte block, so the layout below is fixed, and the module's start contents of the 18
// presets are read into it field by field (game/module_data/codec.h).
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "game/module_data/codec.h"

namespace game {

struct FireworkPresetTier {
  int32_t value1 = 0;
  float value2 = 0.0f;
  float value3 = 0.0f;
  float value4 = 0.0f;
  int32_t choice = 0;  // 0 to 7
  uint32_t flags = 0;  // bits 0x01, 0x02, 0x04 and 0x10, 0x20, 0x40
  uint8_t switchOn = 0;
  uint8_t switchPadding[3] = {};  // never written by the loader
  int32_t selector1 = 0;          // 0 to 9
  int32_t value5 = 0;
  float value6 = 0.0f;
  int32_t selector2 = 0;  // 0 to 9
  int32_t value7 = 0;
  float value8 = 0.0f;
};
static_assert(sizeof(FireworkPresetTier) == 52);

struct FireworkPreset {
  std::array<FireworkPresetTier, 4> tiers;
};
static_assert(sizeof(FireworkPreset) == 208);

inline constexpr int kFireworkPresetCount = 18;

constexpr auto ConsoleFields(std::type_identity<FireworkPresetTier>) {
  using T = FireworkPresetTier;
  return md::Fields(&T::value1, &T::value2, &T::value3, &T::value4, &T::choice, &T::flags,
                    &T::switchOn, &T::switchPadding, &T::selector1, &T::value5, &T::value6,
                    &T::selector2, &T::value7, &T::value8);
}
constexpr auto ConsoleFields(std::type_identity<FireworkPreset>) {
  return md::Fields(&FireworkPreset::tiers);
}
static_assert(md::ConsoleSize<FireworkPreset>() == sizeof(FireworkPreset));

}  // namespace game
