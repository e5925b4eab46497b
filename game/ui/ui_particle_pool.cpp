#include "game/ui/ui_particle_pool.h"

#include "game/foundation/not_built_yet.h"

namespace game {

// No element releases particles yet, so there is nothing to free.
void UIParticlePool::Clear() { NotBuiltYet("ui", "UIParticlePool::Clear"); }

UIParticlePool& UIParticles() {
  static UIParticlePool pool;
  return pool;
}

}  // namespace game
