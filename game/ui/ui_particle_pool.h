// game/ui/ui_particle_pool.h: the 256 UI particles the emitting elements release.
#pragma once

namespace game {

class UIParticlePool {
 public:
  // Frees every particle.
  void Clear();
};

// g_uiParticlePool.
UIParticlePool& UIParticles();

}  // namespace game
