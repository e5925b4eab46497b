#include "game/foundation/not_built_yet.h"
#include "game/render/scene_maps.h"

namespace game {

// No map is rendered yet: the scene samples nothing and the matrices are zero.
loom::gpu::D3DBaseTexture* GetShadowTexture() {
  NotBuiltYet("render", "GetShadowTexture");
  return nullptr;
}
void GetShadowMatrix(Matrix* out) {
  NotBuiltYet("render", "GetShadowMatrix");
  *out = Matrix{};
}
loom::gpu::D3DBaseTexture* GetLightsTexture() {
  NotBuiltYet("render", "GetLightsTexture");
  return nullptr;
}
void GetLightsMatrix(Matrix* out) {
  NotBuiltYet("render", "GetLightsMatrix");
  *out = Matrix{};
}

void DrawPathModels() { NotBuiltYet("render", "DrawPathModels"); }

}  // namespace game
