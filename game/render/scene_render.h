// game/render/scene_render.h: the 3D scene's two passes. The reflection pass draws the scene
// through the view mirrored in the water plane (its image becomes the water's reflection); the
// scene pass draws the normal view. A pass sets the scene shaders' samplers and constants,
// culls the draw records against the view frustum, sorts the visible ones by depth, draws them
// with per-kind states, then the ground, the path models, the water and the sky. In the scene
// pass the stencil ends 0 where geometry or sky drew and 255 under the water and where nothing
// drew; the outline pass reads it.
#pragma once

#include <array>
#include <cstdint>

#include "game/foundation/matrix.h"

namespace loom::gpu {
struct D3DBaseTexture;
}  // namespace loom::gpu

namespace game {

class Camera;
class GameInstance;
struct SceneBatchInfo;

// The scene's lighting: start values from the module's writable data; nothing in the game
// writes them after.
struct SceneLighting {
  float upLightY = 0.0f;
  float upLightExposure = 0.0f;
  float fogFar = 0.0f;
  Vector4 baseColour;
  Vector4 lightPosition;  // also the shadow map's light
  Vector4 upLightColour;
  Vector4 directionalColour;
  Vector4 fogColour;
  float specularPower = 0.0f;  // the water's
  Vector4 specularColour;
  float skyScale = 0.0f;
};
SceneLighting& SceneLightingRecord();
void SetSceneLightingFromImage(SceneLighting& lighting);

float& FogNear();  // g_fogNear: 0, and nothing assigns it

// The camera record in use (the flow keeps two).
const Camera& CurrentCamera(const GameInstance& game);

// Six planes (left, right, bottom, top, near, far) of a view-projection, normalised, then per
// plane (-|a|, -|b|, -|c|, 0) for the box test.
struct FrustumPlanes {
  std::array<Vector4, 12> planes{};
};
void BuildFrustumPlanes(FrustumPlanes* out, const Matrix& m);
// 1 when the box (centre, half extent) lies wholly outside one of the planes; a NaN is inside.
uint32_t IsBoxOutsideFrustum(const FrustumPlanes& planes, const Vector4& centre,
                             const Vector4& half);
// The sort key of a draw record from the clip z of its centre; a negative value wraps to a
// large key and a NaN gives 0.
uint32_t DepthKey(float clipZ);
// The screen range (clip x) the bonus shows in: with two players the half of a player whose
// meter alone is frozen is left out.
std::array<float, 4> SceneMinMax();

// The pass constants as the scene passes write them: a matrix into four vertex registers from
// `first`, one column per register; one pixel register.
void SetVertexMatrixColumns(uint32_t first, const Matrix& m);
void SetPixelVector(uint32_t reg, const Vector4& v);
constexpr Vector4 Splat4(float x) { return {x, x, x, x}; }

// The scene's shared textures (reflection cube, the history texture written last, the shadow
// and lights maps on samplers 1, 2, 5 and 6) and its vertex and index buffers.
void BindSceneResources();

// The record's diffuse texture: the table's entry, or the default texture for none, for an index
// past the table or no table, and while the frame draws in wireframe.
loom::gpu::D3DBaseTexture* SceneRecordTexture(const SceneBatchInfo& record);

// The draw record's box as centre and half extent.
void RecordBox(const SceneBatchInfo& record, Vector4* centre, Vector4* half);

}  // namespace game
