// game/fireworks/particle_system.h: the firework particle simulation and the five threads it
// runs on: the coordinator and four particle jobs, each pinned to a hardware thread, meeting the
// main thread through the frame-sync events (game/flow/frame_sync.h).
#pragma once

#include <cstdint>

namespace game {

class ParticleSystem {
 public:
  // The three output vertex buffers, the particle pool and its block table.
  void Init();
};

// Thread entries; none returns. The coordinator pins itself to hardware thread 1, the jobs to
// hardware threads 1, 2, 3 and 5.
uint32_t FireworksCoordinatorThread();
uint32_t ParticleJobThreadHw1();
uint32_t ParticleJobThreadHw2();
uint32_t ParticleJobThreadHw3();
uint32_t ParticleJobThreadHw5();

}  // namespace game
