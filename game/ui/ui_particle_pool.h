// game/ui/ui_particle_pool.h: the 256 UI particles the emitting elements release.
#pragma once

namespace game {

class UIParticlePool {
 public:
  // Frees every particle.
  void Clear();
  // Moves the live particles by the frame time, then queues their quads (the script layer's
  // particle motion and drawing).
  void Update(float dt);
  void Render();
};

// g_uiParticlePool.
UIParticlePool& UIParticles();

}  // namespace game
