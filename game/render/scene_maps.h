// game/render/scene_maps.h: the two maps rendered once after loading that the scene pass
// samples: the shadow map and the lights map, each a texture and the matrix into it; and the
// models that move along the scene's paths, drawn by the scene pass.
#pragma once

#include "game/foundation/matrix.h"

namespace loom::gpu {
struct D3DBaseTexture;
}  // namespace loom::gpu

namespace game {

loom::gpu::D3DBaseTexture* GetShadowTexture();
// Copies the 16 floats of the shadow map's matrix (world to the map) out.
void GetShadowMatrix(Matrix* out);
loom::gpu::D3DBaseTexture* GetLightsTexture();
void GetLightsMatrix(Matrix* out);

void DrawPathModels();

}  // namespace game
