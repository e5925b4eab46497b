/*
 * Renders two maps of the scene, each in one pass into a surface that is then resolved into a
 * texture: depth as seen from the light, and the lights added up as seen from above.
 * RenderShadowMap and RenderLightsMap run the steps in order: make the target, work out the
 * matrices, then begin, draw and end. Begin keeps the targets bound before it in the map's record,
 * and End binds them again and releases them, so the two must come in pairs. The getters hand the
 * texture and the transposed matrix to whoever samples the map.
 */
#include "game/render/scene_maps.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/scene.h"
#include "game/render/scene_render.h"
#include "game/render/shader_slots.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr uint32_t kShadowMapWidth = 2048;
constexpr uint32_t kShadowMapHeight = 512;
constexpr uint32_t kLightsMapSide = 1536;
constexpr uint32_t kShadowFormat = 0x2D200196u;  // 24-bit depth, 8-bit stencil
constexpr uint32_t kLightsFormat = 0x18280186u;  // 8:8:8:8
constexpr uint32_t kMapClearDepthStencil = 0x30;
constexpr uint32_t kMapClearAll = 0x3F;
constexpr uint32_t kMapResolveDepth = 4;
constexpr uint32_t kMapCullCounterClockwise = 6;
constexpr uint32_t kMapCullNone = 0;
constexpr uint32_t kMapCompareLessEqual = 3;
constexpr uint32_t kMapCompareGreaterEqual = 6;
constexpr uint32_t kMapAlphaRef = 128;
// The stride equals the record, so the copy in DrawLightSprites fills exactly one vertex.
constexpr uint32_t kLightSpriteStride = sizeof(SceneLight);

// The state of one map. The saved surfaces are held from Begin to End; `matrix` is the transpose
// of viewProjection and is what the getters copy out; `warned` limits the log to one line per map.
struct ShadowMap {
  gpu::D3DSurface* target = nullptr;
  gpu::D3DBaseTexture* texture = nullptr;
  gpu::D3DSurface* savedRenderTarget = nullptr;
  gpu::D3DSurface* savedDepthSurface = nullptr;
  Matrix view;
  Matrix projection;
  Matrix viewProjection;
  Matrix matrix;
  bool warned = false;
};
ShadowMap g_shadow;
ShadowMap g_lights;

gpu::D3DDevice* MapDevice() { return Display().device; }

Vector3 MapCross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float MapDot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must have a length: for zero the reciprocal is infinite and the products are NaN.
Vector3 MapNormalised(const Vector3& v) {
  const float s = 1.0f / std::sqrt(MapDot(v, v));
  return {v.x * s, v.y * s, v.z * s};
}

// Scales each axis and shifts depth through the last row, with w left at 1, so there is no
// perspective. With z = 0.01 and offset = 0.1, a view depth of 50 becomes 0.6. The elements not
// set here rely on Matrix starting at zero.
Matrix Orthographic(float x, float y, float z, float offset) {
  Matrix p;
  p.m[0][0] = x;
  p.m[1][1] = y;
  p.m[2][2] = z;
  p.m[3][2] = offset;
  p.m[3][3] = 1.0f;
  return p;
}

// Both maps are placed at EDRAM base 0 and so overlap there: one pass must resolve its result into
// its texture before the other pass draws.
gpu::D3DSurface* CreateMapSurface(uint32_t width, uint32_t height, uint32_t format) {
  gpu::D3DSurfaceParameters parameters{};
  parameters.edramBase = 0;
  parameters.hiZBase = 0xFFFFFFFFu;
  parameters.colourExpBias = 0;
  return gpu::D3DDevice_CreateSurface(MapDevice(), width, height, format, 0, &parameters);
}

gpu::D3DBaseTexture* CreateMapTexture(uint32_t width, uint32_t height, uint32_t format) {
  return gpu::D3DDevice_CreateTexture(MapDevice(), width, height, 1, 1, 0, format, 0,
                                      gpu::kResourceTypeTexture);
}

// A map without its surface or texture has nothing to draw into: the pass is left out (the
// scene then samples no texture), once said.
bool MapReady(ShadowMap& map, const char* name) {
  if (map.target != nullptr && map.texture != nullptr) return true;
  if (!map.warned) {
    map.warned = true;
    LOOM_LOG_WARN("render", "the {} could not be made: the scene is drawn without it", name);
  }
  return false;
}

// Each Get call hands over a reference, which ReleaseSaved gives back.
void SaveTargets(ShadowMap& map) {
  map.savedRenderTarget = gpu::D3DDevice_GetRenderTarget(MapDevice(), 0);
  map.savedDepthSurface = gpu::D3DDevice_GetDepthStencilSurface(MapDevice());
}

void RestoreTargets(ShadowMap& map) {
  gpu::D3DDevice_SetRenderTarget(MapDevice(), 0, map.savedRenderTarget);
  gpu::D3DDevice_SetDepthStencilSurface(MapDevice(), map.savedDepthSurface);
}

// Comes after RestoreTargets, which still needs the pointers. A null surface is skipped, and
// clearing the pointers keeps a second call from releasing twice.
void ReleaseSaved(ShadowMap& map) {
  for (gpu::D3DSurface** saved : {&map.savedRenderTarget, &map.savedDepthSurface}) {
    if (*saved != nullptr) {
      gpu::D3DResource_Release(*saved);
      *saved = nullptr;
    }
  }
}

// The null rectangle and point mean the whole surface, written from the texture's origin.
void ResolveMap(uint32_t flags, gpu::D3DBaseTexture* texture) {
  gpu::D3DDevice_Resolve(MapDevice(), flags, nullptr, texture, nullptr, 0, 0, nullptr, 0.0f, 0,
                         nullptr);
}

}  // namespace

// Builds three perpendicular unit axes, d along the view, x across it and y above it, and writes
// them as columns for row vectors. `dir` may have any length but zero. `up` must not be parallel
// to it, or the cross product is zero and x cannot be normalised.
void BuildLookToMatrix(Matrix* out, const Vector4& eye, const Vector4& dir, const Vector4& up) {
  const Vector3 e{eye.x, eye.y, eye.z};
  const Vector3 d = MapNormalised({dir.x, dir.y, dir.z});
  const Vector3 x = MapNormalised(MapCross({up.x, up.y, up.z}, d));
  // Needs no normalising: d and x are already unit length and perpendicular.
  const Vector3 y = MapCross(d, x);
  *out = Matrix{};
  out->m[0][0] = x.x, out->m[0][1] = y.x, out->m[0][2] = d.x;
  out->m[1][0] = x.y, out->m[1][1] = y.y, out->m[1][2] = d.y;
  out->m[2][0] = x.z, out->m[2][1] = y.z, out->m[2][2] = d.z;
  // Moves the eye to the origin. With the eye at (0, 10, 0), dir (0, -1, 0) and up (0, 0, 1), x is
  // (1, 0, 0) and y is (0, 0, 1), so the world point (3, 0, 5) lands at (3, 5, 10), ten units in
  // front.
  out->m[3][0] = -MapDot(x, e), out->m[3][1] = -MapDot(y, e), out->m[3][2] = -MapDot(d, e);
  out->m[3][3] = 1.0f;
}

// The texture is tried after the surface succeeds, so a failed surface leaves both null on a fresh
// record.
uint32_t CreateShadowMapTarget() {
  g_shadow.target = CreateMapSurface(kShadowMapWidth, kShadowMapHeight, kShadowFormat);
  if (g_shadow.target != nullptr) {
    g_shadow.texture = CreateMapTexture(kShadowMapWidth, kShadowMapHeight, kShadowFormat);
  }
  return g_shadow.target != nullptr && g_shadow.texture != nullptr ? 1 : 0;
}

void ComputeShadowMatrices(Matrix view, Matrix projection) {
  g_shadow.view = view;
  g_shadow.projection = projection;
  g_shadow.viewProjection = MatrixMultiply(view, projection);
  // Transposed so that, uploaded row by row, each constant register holds one column of the
  // product and yields one clip coordinate by a dot product.
  g_shadow.matrix = MatrixTranspose(g_shadow.viewProjection);
}

// The old targets must be saved before the new ones are bound. There is no colour target, as this
// pass writes depth alone. Clearing to 1.0, the far end, lets the first caster at a pixel pass the
// less-or-equal test.
void BeginShadowMap() {
  gpu::D3DDevice* d = MapDevice();
  SaveTargets(g_shadow);
  gpu::D3DDevice_SetRenderTarget(d, 0, nullptr);
  gpu::D3DDevice_SetDepthStencilSurface(d, g_shadow.target);
  gpu::D3DDevice_SetRenderState_ZEnable(d, 1);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(d, 1);
  gpu::D3DDevice_SetRenderState_ZFunc(d, kMapCompareLessEqual);
  gpu::D3DDevice_SetRenderState_HiZEnable(d, 0);
  gpu::D3DDevice_SetRenderState_HiZWriteEnable(d, 0);
  gpu::D3DDevice_Clear(d, 0, nullptr, kMapClearDepthStencil, 0, 1.0f, 0, 0);
}

// Draws the batches of kinds 1 to 6 in table order from the scene's shared buffers. It needs the
// targets bound by BeginShadowMap and the matrix from ComputeShadowMatrices.
void DrawShadowCasters() {
  gpu::D3DDevice* d = MapDevice();
  const Scene& scene = SceneRecord();
  gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 0);
  gpu::D3DDevice_SetBlendState(d, 0, 0x00010001u);
  BindShaderSlot(SHADER_SHADOW_CASTER);
  gpu::D3DDevice_SetStreamSource(d, 0, scene.vertexBuffer, 0, sizeof(SceneGpuVertex), 1);
  gpu::D3DDevice_SetIndices(d, scene.indexBuffer);
  gpu::D3DDevice_SetRenderState_AlphaFunc(d, kMapCompareGreaterEqual);
  gpu::D3DDevice_SetRenderState_AlphaRef(d, kMapAlphaRef);
  gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 0);
  gpu::D3DDevice_SetRenderState_CullMode(d, kMapCullCounterClockwise);
  SceneObjectKind previous = kKindUnnamed;
  Matrix shadowMatrix;
  GetShadowMatrix(&shadowMatrix);
  // The getter's matrix is already transposed, so its rows go up as they lie in memory. The
  // identity in c4 to c7 is its own transpose.
  gpu::D3DDevice_SetVertexShaderConstantF(d, 0, &shadowMatrix.m[0][0], 4);
  const Matrix identity = Matrix::Identity();
  gpu::D3DDevice_SetVertexShaderConstantF(d, 4, &identity.m[0][0], 4);
  const std::vector<SceneBatchInfo>& records = scene.batchInfos;
  for (size_t i = 0; i < records.size(); ++i) {
    const SceneBatchInfo& r = records[i];
    if (r.kind == 0 || r.kind >= 7) continue;
    if (r.kind != previous) {
      previous = r.kind;
      if (r.kind <= 3) {
        gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 0);
        gpu::D3DDevice_SetRenderState_CullMode(d, kMapCullCounterClockwise);
      } else if (r.kind == 5) {
        gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 1);
        gpu::D3DDevice_SetRenderState_CullMode(d, kMapCullNone);
      }
    }
    gpu::D3DDevice_SetTexture(d, 0, nullptr);
    // Three indices per triangle: firstTriangle 10 with triangleCount 4 starts at index 30 and
    // draws 12.
    gpu::D3DDevice_DrawIndexedVertices(d, gpu::kTriangleList, 0, 3 * r.firstTriangle,
                                       3 * r.triangleCount);
  }
}

// The resolve reads the bound depth surface, so it must come before the old targets return.
void EndShadowMap() {
  gpu::D3DDevice* d = MapDevice();
  ResolveMap(kMapResolveDepth, g_shadow.texture);
  RestoreTargets(g_shadow);
  gpu::D3DDevice_SetRenderState_HiZEnable(d, 1);
  gpu::D3DDevice_SetRenderState_HiZWriteEnable(d, 1);
  ReleaseSaved(g_shadow);
}

gpu::D3DBaseTexture* GetShadowTexture() { return g_shadow.texture; }
void GetShadowMatrix(Matrix* out) { std::memcpy(out, &g_shadow.matrix, sizeof(Matrix)); }

void RenderShadowMap() {
  const auto& md = md::Data();
  CreateShadowMapTarget();
  const std::array<float, 4>& l = md.lightPosition;
  const Vector4 eye{l[0], l[1] + md.kShadowEyeRise, l[2], 0.0f};
  const Vector4 target{md.kShadowTargetX, md.kMapTargetY, md.kShadowTargetZ, 0.0f};
  const Vector4 up{0.0f, 1.0f, 0.0f, 0.0f};
  Matrix view;
  // The view takes a direction, not a point, hence the subtraction: from an eye at (10, 50, 0) to
  // a target at the origin it is (-10, -50, 0).
  BuildLookToMatrix(&view, eye,
                    {target.x - eye.x, target.y - eye.y, target.z - eye.z, target.w - eye.w}, up);
  const Matrix projection =
      Orthographic(md.kShadowScaleX, md.kShadowScaleY, md.kShadowScaleZ, md.kShadowOffsetZ);
  ComputeShadowMatrices(view, projection);
  // A pass without its surface would clear and resolve into nothing.
  if (!MapReady(g_shadow, "shadow map")) return;
  BeginShadowMap();
  DrawShadowCasters();
  EndShadowMap();
}

// The matrices are worked out here, after both creations have succeeded, where the shadow map has
// a separate step for them.
uint32_t CreateLightsMapTarget() {
  const auto& md = md::Data();
  g_lights.target = CreateMapSurface(kLightsMapSide, kLightsMapSide, kLightsFormat);
  if (g_lights.target == nullptr) return 0;
  g_lights.texture = CreateMapTexture(kLightsMapSide, kLightsMapSide, kLightsFormat);
  if (g_lights.texture == nullptr) return 0;
  const Vector4 eye{md.kLightsCentreX, md.kLightsEyeY, md.kLightsCentreZ, 0.0f};
  const Vector4 target{md.kLightsCentreX, md.kMapTargetY, md.kLightsCentreZ, 0.0f};
  // Eye and target share x and z, so the view runs along y; world y as up would be parallel to it,
  // and z takes its place.
  const Vector4 up{0.0f, 0.0f, 1.0f, 0.0f};
  BuildLookToMatrix(&g_lights.view, eye,
                    {target.x - eye.x, target.y - eye.y, target.z - eye.z, target.w - eye.w}, up);
  g_lights.projection =
      Orthographic(md.kLightsScaleX, md.kShadowScaleX, md.kLightsScaleZ, md.kLightsOffsetZ);
  g_lights.viewProjection = MatrixMultiply(g_lights.view, g_lights.projection);
  g_lights.matrix = MatrixTranspose(g_lights.viewProjection);
  return 1;
}

// Source and destination factors are both one, so sprites add up and their order does not matter:
// 0.3 and 0.4 on one texel give 0.7. The sum needs the clear to zero as its start, and depth is
// off so that no light hides another.
void BeginLightsMap() {
  gpu::D3DDevice* d = MapDevice();
  SaveTargets(g_lights);
  gpu::D3DDevice_SetRenderTarget(d, 0, g_lights.target);
  gpu::D3DDevice_SetDepthStencilSurface(d, nullptr);
  gpu::D3DDevice_SetRenderState_ZEnable(d, 0);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(d, 0);
  gpu::D3DDevice_SetRenderState_HiZEnable(d, 0);
  gpu::D3DDevice_SetRenderState_HiZWriteEnable(d, 0);
  gpu::D3DDevice_SetRenderState_AlphaBlendEnable(d, 1);
  gpu::D3DDevice_SetRenderState_SrcBlend(d, 1);
  gpu::D3DDevice_SetRenderState_DestBlend(d, 1);
  gpu::D3DDevice_SetRenderState_PointSpriteEnable(d, 1);
  gpu::D3DDevice_Clear(d, 0, nullptr, kMapClearAll, 0, 1.0f, 0, 0);
  BindShaderSlot(SHADER_LIGHT_SPRITES);
  gpu::D3DDevice_SetVertexShaderConstantF(d, 0, &g_lights.matrix.m[0][0], 4);
}

// One point per light, the record as it lies (host order: it goes no further than the device).
void DrawLightSprites(const SceneLight* light) {
  gpu::D3DDevice* d = MapDevice();
  void* vertex = gpu::D3DDevice_BeginVertices(d, gpu::kPointList, 1, kLightSpriteStride);
  // Without vertex memory this light is left out, and there is nothing to end.
  if (vertex == nullptr) return;
  std::memcpy(vertex, light, sizeof(SceneLight));
  gpu::D3DDevice_EndVertices(d);
}

// Flags of 0 resolve the colour target, which must still be bound. The states changed by
// BeginLightsMap are then set for ordinary drawing, with depth on and blending and point sprites
// off.
void EndLightsMap() {
  gpu::D3DDevice* d = MapDevice();
  ResolveMap(0, g_lights.texture);
  RestoreTargets(g_lights);
  gpu::D3DDevice_SetRenderState_ZEnable(d, 1);
  gpu::D3DDevice_SetRenderState_ZWriteEnable(d, 1);
  gpu::D3DDevice_SetRenderState_HiZEnable(d, 1);
  gpu::D3DDevice_SetRenderState_HiZWriteEnable(d, 1);
  gpu::D3DDevice_SetRenderState_AlphaBlendEnable(d, 0);
  gpu::D3DDevice_SetRenderState_PointSpriteEnable(d, 0);
  ReleaseSaved(g_lights);
}

gpu::D3DBaseTexture* GetLightsTexture() { return g_lights.texture; }
void GetLightsMatrix(Matrix* out) { std::memcpy(out, &g_lights.matrix, sizeof(Matrix)); }

// A scene without lights still clears and resolves, which gives a black map rather than an
// undefined one.
void RenderLightsMap() {
  CreateLightsMapTarget();
  if (!MapReady(g_lights, "lights map")) return;
  BeginLightsMap();
  const std::vector<SceneLight>& lights = SceneRecord().lights;
  for (size_t i = 0; i < lights.size(); ++i) DrawLightSprites(&lights[i]);
  EndLightsMap();
}

// Afterwards the getters give null textures and zero matrices, and a map that cannot be made is
// logged again.
void ResetSceneMaps() {
  g_shadow = ShadowMap{};
  g_lights = ShadowMap{};
}

}  // namespace game
