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
  int32_t count = 0;
  float speedFactor = 0.0f;
  float power = 0.0f;
  float lifetime = 0.0f;
  int32_t colourStyle = 0;  // 0 to 7
  uint32_t trailFlags = 0;  // bits 0x01, 0x02, 0x04 and 0x10, 0x20, 0x40
  uint8_t twin = 0;
  uint8_t twinPadding[3] = {};  // never written by the loader
  int32_t sizeClass = 0;        // 0 to 9
  int32_t spriteIndex = 0;
  float spinRate = 0.0f;
  int32_t trailSizeClass = 0;  // 0 to 9
  int32_t trailSpriteIndex = 0;
  float trailSpinRate = 0.0f;
};
static_assert(sizeof(FireworkPresetTier) == 52);

struct FireworkPreset {
  std::array<FireworkPresetTier, 4> tiers;
};
static_assert(sizeof(FireworkPreset) == 208);

inline constexpr int kFireworkPresetCount = 18;

constexpr auto ConsoleFields(std::type_identity<FireworkPresetTier>) {
  using T = FireworkPresetTier;
  return md::Fields(&T::count, &T::speedFactor, &T::power, &T::lifetime, &T::colourStyle,
                    &T::trailFlags, &T::twin, &T::twinPadding, &T::sizeClass, &T::spriteIndex,
                    &T::spinRate, &T::trailSizeClass, &T::trailSpriteIndex, &T::trailSpinRate);
}
constexpr auto ConsoleFields(std::type_identity<FireworkPreset>) {
  return md::Fields(&FireworkPreset::tiers);
}
static_assert(md::ConsoleSize<FireworkPreset>() == sizeof(FireworkPreset));

}  // namespace game
