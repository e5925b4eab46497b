/*
 * Hands out records from one fixed array in which lifetime alone marks use: Allocate scans from
 * the front for a record that is not above 0.0, and Clear frees records by zeroing that field.
 */
#include "game/ui/ui_particle_pool.h"

namespace game {

UIParticle::UIParticle() {
  cornerSetA.enabled = 0;
  cornerSetB.enabled = 0;
  startColour[0] = kUIDefaultColour;
  endColour[0] = kUIDefaultColour;
  renderFlags.flags = 0;
}

UIParticle& UIParticle::CopyFrom(const UIParticle& source) {
  if (this != &source) *this = source;
  return *this;
}

UIParticlePool::UIParticlePool() { Clear(); }

UIParticle* UIParticlePool::Allocate() {
  for (UIParticle& p : particles) {
    // Written so a lifetime that is not a number counts as free.
    if (p.lifetime > 0.0f) continue;
    // Position, velocity, acceleration, colours and texture ids keep the last user's values, so
    // the caller has to store them.
    p.delay = 0.0f;
    p.initialLifetime = 0.0f;
    p.rotation = {};
    p.spin = {};
    p.scale = 1.0f;
    p.scaleRate = 0.0f;
    p.cornerSetA.enabled = 1;
    p.cornerSetB.enabled = 0;
    p.renderFlags.flags = 0;
    return &p;
  }
  return nullptr;
}

void UIParticlePool::Clear() {
  for (UIParticle& p : particles) p.lifetime = 0.0f;
}

UIParticlePool& UIParticles() {
  static UIParticlePool pool;
  return pool;
}

}  // namespace game
