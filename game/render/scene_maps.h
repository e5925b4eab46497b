// game/render/scene_maps.h: the two maps rendered once after loading that the scene pass
// samples: the shadow map and the lights map, each a texture and the matrix into it; and the
// models that move along the scene's paths, drawn by the scene pass.
#pragma once

#include <cstdint>

#include "game/foundation/matrix.h"

namespace loom::gpu {
struct D3DBaseTexture;
}  // namespace loom::gpu

namespace game {

struct SceneLight;

// A left-handed view from `eye` along `dir` (x, y, z of each; w is not read).
void BuildLookToMatrix(Matrix* out, const Vector4& eye, const Vector4& dir, const Vector4& up);

// The shadow map (RenderShadowMap in renderer.h runs the steps): the scene's depth seen from
// the raised light through an orthographic projection, into a 2048 x 512 depth texture. Its
// states (depth test and writes, compare, alpha test, culling, the caster slot) stay for the
// lights map after it. A map whose surface or texture cannot be made is not drawn; its
// matrices are computed all the same and the scene samples a null texture.
uint32_t CreateShadowMapTarget();  // non-zero when the surface and the texture exist
void ComputeShadowMatrices(Matrix view, Matrix projection);
void BeginShadowMap();
void DrawShadowCasters();
void EndShadowMap();
loom::gpu::D3DBaseTexture* GetShadowTexture();
// Copies the 16 floats of the shadow map's matrix (world to the map, transposed) out.
void GetShadowMatrix(Matrix* out);

// The lights map: every scene light added as a point sprite into a 1536 x 1536 colour texture
// seen from above. Without its surface or texture its matrices stay zero.
uint32_t CreateLightsMapTarget();  // 0 when the surface or the texture was not made
void BeginLightsMap();
void DrawLightSprites(const SceneLight* light);
void EndLightsMap();
loom::gpu::D3DBaseTexture* GetLightsTexture();
void GetLightsMatrix(Matrix* out);

// Forgets both maps (for tests; the game renders them once and keeps them).
void ResetSceneMaps();

// The models of kinds 7, 8 and 9 travelling along the paths of their groups, every copy drawn
// (no visibility test) by the scene pass after its static batches; they rely on the shadow and
// lights matrices (c8-c15) and the bonus range (pixel c32) the pass set before. The path clock
// advances by the song time's step, never backwards.
struct PathClock {
  float time = 0.0f;          // g_pathTime
  float lastSongTime = 0.0f;  // g_pathLastSongTime
};
PathClock& PathModelClock();
void DrawPathModels();
// The world matrix of one copy on a path of n points: at the point `whole` + `fraction` after
// `base` (wrapping), facing the look-ahead point on the horizontal plane, up along world y.
Matrix PlacePathCopy(const Vector3* points, uint32_t n, int64_t base, int32_t whole, float fraction,
                     int32_t aheadWhole, float aheadFraction);
// The draw state of all path models, once per call of DrawPathModels, and one copy's draw:
// its world matrix and its place in its kind's model list.
void BeginPathModelDraw();
void DrawKind7Model(Matrix world, int32_t k);
void DrawKind8Model(Matrix world, int32_t k);
void DrawKind9Model(Matrix world, int32_t k);

}  // namespace game
