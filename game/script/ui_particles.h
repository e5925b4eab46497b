// game/script/ui_particles.h: the colour blend of the UI particles' drawing, shared with its tests.
#pragma once

#include <array>
#include <cstdint>

namespace game {

// Each byte of the colour word separately: from + (to - from) * t, truncated, t clamped to
// 0..the module's upper limit. The product and sum are one fused multiply-add, as the game's
// colour fades were recorded with.
uint32_t LerpColour(uint32_t from, uint32_t to, float t);
// The four corner colours, word by word.
void LerpCornerColours(std::array<uint32_t, 4>* out, const std::array<uint32_t, 4>& from,
                       const std::array<uint32_t, 4>& to, float t);

}  // namespace game
