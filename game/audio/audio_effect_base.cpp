/*
 * Reads and range-checks two effect parameters by id; a refused id or value leaves the output or
 * stored fields untouched.
 */
#include "game/audio/audio_effect_base.h"

#include "game/module_data.h"

namespace game {

bool PitchAndSwitch::Read(uint8_t id, float* out) const {
  if (id == 0) {
    *out = value;
    return true;
  }
  if (id == 1) {
    *out = static_cast<float>(level);
    return true;
  }
  return false;
}

bool PitchAndSwitch::Write(uint8_t id, float v) {
  if (id == 0) {
    // The negated test also refuses NaN, which fails both comparisons.
    if (!(v >= md::Data().kPitchShiftMin && v <= md::Data().kPitchShiftMax)) return false;
    value = v;
    return true;
  }
  if (id == 1) {
    if (!(v >= 0.0f && v <= 1.0f)) return false;
    // The cast truncates, so 0.99 stores 0 and only 1.0 stores 1.
    level = static_cast<int32_t>(v);
    return true;
  }
  return false;
}

}  // namespace game
