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
    tier.value1 = base + 1;
    tier.value2 = static_cast<float>(base) + 2.25f;
    tier.value3 = static_cast<float>(base) + 3.5f;
    tier.value4 = static_cast<float>(base) + 4.75f;
    tier.choice = step % 8;
    tier.flags = (1u << (step % 3)) | (0x10u << ((step + 1) % 3));
    tier.switchOn = static_cast<uint8_t>(step % 2);
    tier.switchPadding[0] = 0xA0;
    tier.switchPadding[1] = static_cast<uint8_t>(p);
    tier.switchPadding[2] = static_cast<uint8_t>(t);
    tier.selector1 = (step + 7) % 10;
    tier.value5 = base + 8;
    tier.value6 = static_cast<float>(base) + 9.25f;
    tier.selector2 = step % 10;
    tier.value7 = base + 11;
    tier.value8 = static_cast<float>(base) + 12.5f;
  }
  return preset;
}

}  // namespace game::md
