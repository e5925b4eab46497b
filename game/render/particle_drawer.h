// game/render/particle_drawer.h: the draw of the fireworks' particles: the quads that the
// particle system published for the frame (four vertices a particle), with the drawer's two
// textures and the time that animates their sparkle.
#pragma once

#include <cstdint>

namespace loom::gpu {
struct D3DTexture;
}

namespace game {

class ParticleDrawer {
 public:
  // Stores the time the sparkle follows (a store, so a smaller time simply replaces it).
  void AdvanceTime(float now) { time = now; }
  // Draws the published quads with the sparkling particle slot (plainShader 0) or the plain
  // one; nothing at all, not even a state change, while no particle lives. The caller has set
  // the view-projection (c0-c3), the opacity (c4), the depth test and the blend.
  void Draw(uint32_t plainShader);

  loom::gpu::D3DTexture* particleTexture = nullptr;  // sampler 0
  loom::gpu::D3DTexture* sparkleTexture = nullptr;   // sampler 16, read by the vertex shader
  float time = 0.0f;
};

// The drawer's constructor: loads both textures; a file that cannot be loaded is a damaged disc.
ParticleDrawer* LoadTextureOrFail(ParticleDrawer* drawer);

}  // namespace game
