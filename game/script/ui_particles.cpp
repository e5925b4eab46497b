// The UI particles' motion and drawing, once a UI frame after the element layers: every record is
// aged and moved, then each live one becomes one quad on top of the frame's menus. Free records
// are skipped by their lifetime alone, and a particle is drawn only when it is still alive after
// this frame's update.
#include "game/script/ui_particles.h"

#include <cmath>

#include "game/module_data.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_particle_pool.h"

namespace game {
namespace {

// Returns whether the record is in use.
bool UpdateParticle(UIParticle& p, float dt) {
  if (!(p.lifetime > 0.0f)) return false;
  if (p.delay > 0.0f) {
    p.delay -= dt;
    // A delay that runs out in this frame lets the particle move in the same frame.
    if (p.delay > 0.0f) return true;
  }
  p.position.x += p.velocity.x * dt;
  p.position.y += p.velocity.y * dt;
  p.position.z += p.velocity.z * dt;
  p.velocity.x += p.acceleration.x * dt;
  p.velocity.y += p.acceleration.y * dt;
  p.velocity.z += p.acceleration.z * dt;
  p.rotation.x += p.spin.x * dt;
  p.rotation.y += p.spin.y * dt;
  p.rotation.z += p.spin.z * dt;
  if (p.scaleRate != 0.0f) {
    p.scale = std::fma(p.scaleRate, dt, p.scale);
    if (p.scale < 0.0f) p.scale = 0.0f;
  }
  p.lifetime -= dt;
  return true;
}

void ApplyTextureLayer(const TextureRegion& layer, UIQuad& quad, int j) {
  if (layer.enabled == 0) return;
  for (size_t k = 0; k < 4; ++k) {
    float& u = j == 0 ? quad.vertices[k].u0 : quad.vertices[k].u1;
    float& v = j == 0 ? quad.vertices[k].v0 : quad.vertices[k].v1;
    u = layer.corners[k][0];
    v = layer.corners[k][1];
  }
  (j == 0 ? quad.texture0 : quad.texture1) = layer.texture;
}

void RenderParticle(const UIParticle& p) {
  if (!(p.lifetime > 0.0f)) return;
  UIQuad quad{};
  std::array<uint32_t, 4> colours = p.startColour;
  if (p.initialLifetime != 0.0f) {
    float t = p.lifetime / p.initialLifetime;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    LerpCornerColours(&colours, p.endColour, p.startColour, t);
  }
  const Vector3& anchor = GetAnchorOffset(4);
  Matrix m = Matrix::Identity();
  if (p.scale != 1.0f) m.m[0][0] = m.m[1][1] = m.m[2][2] = p.scale;
  // An angle of exactly 0 adds no rotation; a NaN one is applied, as the game applies it.
  Matrix rotation;
  if (p.rotation.x != 0.0f) {
    MatrixRotationX(&rotation, p.rotation.x);
    MatrixMultiplyAffineInPlace(&m, rotation);
  }
  if (p.rotation.y != 0.0f) {
    MatrixRotationY(&rotation, p.rotation.y);
    MatrixMultiplyAffineInPlace(&m, rotation);
  }
  if (p.rotation.z != 0.0f) {
    MatrixRotationZ(&rotation, p.rotation.z);
    MatrixMultiplyAffineInPlace(&m, rotation);
  }
  m.m[3][0] += p.position.x;
  m.m[3][1] += p.position.y;
  m.m[3][2] += p.position.z;
  const auto& corners = QuadCorners();
  for (size_t k = 0; k < 4; ++k) {
    const Vector3 local{(corners[k].x - anchor.x) * p.spawnExtra.x,
                        (corners[k].y - anchor.y) * p.spawnExtra.y,
                        (corners[k].z - anchor.z) * p.spawnExtra.z};
    Vector3 placed;
    TransformPoint(&placed, m, local);
    quad.vertices[k].x = placed.x;
    quad.vertices[k].y = placed.y;
    quad.vertices[k].z = placed.z;
    quad.vertices[k].colour = colours[k];
  }
  ApplyTextureLayer(p.cornerSetA, quad, 0);
  ApplyTextureLayer(p.cornerSetB, quad, 1);
  quad.renderState = p.renderFlags;
  // A full draw list drops the quad; the particle shows again in a later frame.
  DrawList().Add(quad);
}

}  // namespace

uint32_t LerpColour(uint32_t from, uint32_t to, float t) {
  if (t < 0.0f) t = 0.0f;
  const float tMax = md::Data().kUIParticleBlendMax;
  if (t > tMax) t = tMax;
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const auto f = static_cast<int32_t>((from >> shift) & 0xFFu);
    const auto g = static_cast<int32_t>((to >> shift) & 0xFFu);
    const float blended =
        std::fma(static_cast<float>(g - f), t, static_cast<float>(f));
    result |= (static_cast<uint32_t>(static_cast<int32_t>(blended)) & 0xFFu) << shift;
  }
  return result;
}

void LerpCornerColours(std::array<uint32_t, 4>* out, const std::array<uint32_t, 4>& from,
                       const std::array<uint32_t, 4>& to, float t) {
  for (size_t k = 0; k < 4; ++k) (*out)[k] = LerpColour(from[k], to[k], t);
}

void UIParticlePool::Update(float dt) {
  for (UIParticle& p : particles) UpdateParticle(p, dt);
}

void UIParticlePool::Render() {
  for (const UIParticle& p : particles) RenderParticle(p);
}

}  // namespace game
