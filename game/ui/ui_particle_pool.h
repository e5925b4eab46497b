// game/ui/ui_particle_pool.h: the 256 screen-space particles the emitting elements release over
// the menus. Elements take a free record, fill it and forget it; the pool's update and drawing
// age, move and draw every live record once a UI frame.
#pragma once

#include <array>
#include <cstdint>

#include "game/foundation/matrix.h"
#include "game/ui/ui_quad.h"

namespace game {

// One particle. A record is alive while its lifetime is above 0.0; there is no other in-use flag.
struct UIParticle {
  UIParticle();

  // Copies the whole record (a button prompt's template into a pool record).
  UIParticle& CopyFrom(const UIParticle& source);

  Vector3 position{};
  Vector3 velocity{};
  Vector3 acceleration{};
  Vector3 spawnExtra{};  // the drawn quad's extents along x, y and z
  float delay = 0.0f;    // seconds before it starts to move and age
  float lifetime = 0.0f;
  float initialLifetime;  // the drawing blends the colours by lifetime / initialLifetime
  Vector3 rotation{};
  Vector3 spin{};
  float scale;
  float scaleRate;
  TextureRegion cornerSetA;  // texture layer 0
  TextureRegion cornerSetB;  // texture layer 1
  std::array<uint32_t, 4> startColour;
  std::array<uint32_t, 4> endColour;
  UIRenderState renderFlags;
};

constexpr uint32_t kUIParticleCount = 256;

class UIParticlePool {
 public:
  UIParticlePool();

  // The lowest-index free record, its motion state reset (lifetime untouched: until the caller
  // stores one above 0.0 the record is still free); null when all 256 are alive.
  UIParticle* Allocate();
  // Frees every particle.
  void Clear();
  // Moves the live particles by the frame time, then queues their quads (the script layer's
  // particle motion and drawing).
  void Update(float dt);
  void Render();

  std::array<UIParticle, kUIParticleCount> particles;
};

// g_uiParticlePool.
UIParticlePool& UIParticles();

}  // namespace game
