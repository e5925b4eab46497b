#include "game/ui/ui_particle_pool.h"

namespace game {

// The UI particles' motion and drawing: empty calls until the emitting elements exist, so the
// pool never holds a live particle.
void UIParticlePool::Update(float) {}
void UIParticlePool::Render() {}

}  // namespace game
