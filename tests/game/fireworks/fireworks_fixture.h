// Shared helpers of the fireworks tests: a system on synthetic module data and emitters whose
// destruction is counted.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "game/fireworks/emitter.h"
#include "game/fireworks/emitter_shapes.h"
#include "game/fireworks/particle_system.h"
#include "game/module_data.h"

namespace game::testing {

// A shape with a fixed sample that counts its destructions.
class CountingShape final : public EmitterShape {
 public:
  explicit CountingShape(int* destroyed, float vy = 0.0f) : destroyed_(destroyed), vy_(vy) {}
  ~CountingShape() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }
  void Sample(float offset[4], float velocity[4], float acceleration[4]) override {
    for (int i = 0; i < 4; ++i) offset[i] = velocity[i] = acceleration[i] = 0.0f;
    velocity[1] = vy_;
  }

 private:
  int* destroyed_;
  float vy_;
};

// A new emitter with a one-key white ramp, no gravity and an exact lifetime.
inline Emitter* MakeEmitter(float emitAmount, float life = 10.0f, int* destroyed = nullptr) {
  auto* e = new Emitter;
  e->emitAmount = emitAmount;
  e->minLife = e->maxLife = life;
  e->gravity = 0.0f;
  e->startSize = e->endSize = 1.0f;
  e->colourRamp.AddKey(1.0f, {1.0f, 1.0f, 1.0f, 1.0f});
  e->shape = new CountingShape(destroyed);
  return e;
}

class FireworksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    system_ = std::make_unique<ParticleSystem>();
    system_->Init();
    ParticleRandomSeed() = 12345;
  }

  // A spawn straight into a slot, as the dispatch makes it.
  EmitterSlot& Spawn(Emitter* e, int32_t mode = kEmitBurst, float duration = 0.0f) {
    EmitterSlot* slot = system_->AllocateSlot();
    EXPECT_NE(slot, nullptr);
    slot->mode = mode;
    slot->duration = duration;
    slot->emitter.Assign(e);
    return *slot;
  }

  // One step at the given clock.
  void StepAt(float time) {
    system_->frameView.time = time;
    system_->Step();
  }

  // Destructions of the emitters made with &destroyed_. It outlives system_, whose teardown
  // frees what the slots still hold, so a counter on a test's stack would be written after the
  // test has returned.
  int destroyed_ = 0;
  std::unique_ptr<ParticleSystem> system_;
};

}  // namespace game::testing
