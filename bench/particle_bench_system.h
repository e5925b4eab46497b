// bench/particle_bench_system.h: the particle system the particle benchmarks measure, shared
// with the tests that hold its output to the same bytes on one worker and on four.
#pragma once

#include <algorithm>
#include <memory>

#include "game/fireworks/particle_system.h"
#include "game/fireworks/rotation.h"
#include "game/module_data.h"

namespace game::bench {

// 70,000 live particles: blocks alternate between full and 100 particles; every second
// emitter spins.
inline std::unique_ptr<ParticleSystem> MakeFullParticleSystem() {
  md::LoadSynthetic();
  auto system = std::make_unique<ParticleSystem>();
  system->Init();
  MatrixFromPitchYawRoll(&system->frameView.view, 0.3f, 0.7f, -0.4f);
  uint32_t live = 0;
  for (int b = 0; live < kMaxLiveParticles; ++b) {
    auto* e = new Emitter;
    e->startSize = 1.0f;
    e->endSize = 0.2f;
    e->spinRate = b % 2 == 0 ? 1.5f : 0.0f;
    e->minLife = e->maxLife = 1000.0f;
    e->colourRamp.AddKey(0.5f, {1, 0.5f, 0.2f, 1});
    e->colourRamp.AddKey(0.5f, {1, 0, 0, 0});
    ParticleBlock* block = system->AllocateBlock();
    block->owner.Assign(e);
    const uint32_t count =
        std::min(b % 2 == 0 ? kParticlesPerBlock : 100u, kMaxLiveParticles - live);
    for (uint32_t i = 0; i < count; ++i) {
      Particle& p = block->particles[i];
      p = Particle{{float(i), float(b), 0}, 0.75f,      {1, 2, 3}, 0.001f, {0, -1, 0},
                   float(i) * 0.1f,         0xFF808080u};
    }
    block->liveCount = count;
    live += count;
  }
  system->liveCount = live;
  return system;
}

}  // namespace game::bench
