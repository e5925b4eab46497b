// game/script/ui_particles.h: the colour blend of the UI particles' drawing, shared with its tests.
#pragma once

#include <array>
#include <cstdint>

#include "game/ui/ui_particle_pool.h"

namespace game {

// Each byte of the colour word separately: from + (to - from) * t, truncated, t clamped to
// 0..the module's upper limit. The product and sum are one fused multiply-add, as the game's
// colour fades were recorded with.
uint32_t LerpColour(uint32_t from, uint32_t to, float t);
// The four corner colours, word by word.
void LerpCornerColours(std::array<uint32_t, 4>* out, const std::array<uint32_t, 4>& from,
                       const std::array<uint32_t, 4>& to, float t);

// The quad of live particle p. `sines` and `cosines` hold SinCos of each of its rotation angles
// that is not 0, x then y then z, as SinCosMany gives them; `blendMax` is the module's upper limit
// of the colour blend. Runs the vector units where the processor has them.
void BuildUIParticleQuad(const UIParticle& p, float blendMax, const float* sines,
                         const float* cosines, UIQuad* quad);
// The same quad, the same bytes, by the foundation's matrix functions one after the other.
void BuildUIParticleQuadPlain(const UIParticle& p, UIQuad* quad);

}  // namespace game
