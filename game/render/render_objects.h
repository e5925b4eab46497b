// game/render/render_objects.h: the renderer's objects that the game object owns: the
// triple-buffered dynamic mesh, the particle drawer and the fade list.
#pragma once

#include <cstdint>

namespace game {

class TripleBufferedMesh {
 public:
  // The three vertex buffers and the element storage; a failure is a damaged disc.
  TripleBufferedMesh* Create(uint32_t capacity);
  void Reset(float time);
  void Step(float now);
  void Fill();
};

class ParticleDrawer {
 public:
  void AdvanceTime(float now);
};
// The drawer's constructor: loads its texture; a failure is a damaged disc.
ParticleDrawer* LoadTextureOrFail(ParticleDrawer* drawer);

class FadeList {
 public:
  explicit FadeList(uint32_t capacity);
  void Reset(float time);
  void Update(float now);
};

}  // namespace game
