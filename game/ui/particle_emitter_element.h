// game/ui/particle_emitter_element.h: the two emitting element types. Neither draws anything of
// its own: each frame the update lowers the emission timer and the render step releases one
// particle into the UI particle pool for every interval the timer has fallen below zero, from a
// random point of the element's rectangle.
#pragma once

#include "game/foundation/matrix.h"
#include "game/ui/ui_element.h"

namespace game {

struct UIParticle;

class ParticleEmitterElement : public UIElement {
 public:
  ParticleEmitterElement() = default;

  void LoadFromTable(lua_State* state) override;
  void Update(float dt) override;
  void Render() override;

  // One particle from the pool filled from the element's settings; null when the pool is full.
  // The eleven random draws are taken in the game's order (the first decides y).
  UIParticle* SpawnParticle();

  float emitTimer = 0.0f;
  float emitInterval = 0.0f;
  float lifeBase = 0.0f;
  float lifeRange = 0.0f;
  Vector3 rotationBase{};
  Vector3 rotationRange{};
  Vector3 spinBase{};
  Vector3 spinRange{};
  float scaleBase = 0.0f;
  float scaleRange = 0.0f;
  float scaleRateBase = 0.0f;
  float scaleRateRange = 0.0f;
  Vector3 velocity{};
  Vector3 acceleration{};
  Vector3 extents{};

 protected:
  // Spawns while the timer is below zero, one interval each; `spark` colours every particle.
  void Emit(bool spark);
};

// Sparks: a fixed colour with a random red channel, shown for the whole life without a fade.
class SparkEmitterElement : public ParticleEmitterElement {
 public:
  void Render() override;
};

// The spark colour of one random factor (0 <= rnd < 1): alpha 255, a red of 128 to 255, green
// 51, blue 244.
uint32_t SparkColour(float rnd);

}  // namespace game
