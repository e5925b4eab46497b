// game/module_data/synthetic.h: synthetic values of the manifest's records, built field by
// field. Each differs from every other record's byte for byte and no field is zero unless its
// range starts there, so a test that reads the wrong record or field sees it.
#pragma once

#include <cstdint>

#include "game/foundation/firework_preset_record.h"

namespace game::md {

// Preset `p`, tier `t`: whole numbers 1000·(p+1) + 100·t + field, floats the same plus a
// quarter step, selectors and choices rotating with p + t, every other tier's switch set.
constexpr FireworkPreset SyntheticFireworkPreset(int p) {
  FireworkPreset preset;
  for (int t = 0; t < 4; ++t) {
    const int base = 1000 * (p + 1) + 100 * t;
    const int step = p + t;
    FireworkPresetTier& tier = preset.tiers[t];
    tier.count = base + 1;
    tier.speedFactor = static_cast<float>(base) + 2.25f;
    tier.power = static_cast<float>(base) + 3.5f;
    tier.lifetime = static_cast<float>(base) + 4.75f;
    tier.colourStyle = step % 8;
    tier.trailFlags = (1u << (step % 3)) | (0x10u << ((step + 1) % 3));
    tier.twin = static_cast<uint8_t>(step % 2);
    tier.twinPadding[0] = 0xA0;
    tier.twinPadding[1] = static_cast<uint8_t>(p);
    tier.twinPadding[2] = static_cast<uint8_t>(t);
    tier.sizeClass = (step + 7) % 10;
    tier.spriteIndex = base + 8;
    tier.spinRate = static_cast<float>(base) + 9.25f;
    tier.trailSizeClass = step % 10;
    tier.trailSpriteIndex = base + 11;
    tier.trailSpinRate = static_cast<float>(base) + 12.5f;
  }
  return preset;
}

}  // namespace game::md
