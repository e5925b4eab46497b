/*
 * Draws the static scene for one view, direct or mirrored, and keeps the lighting, fog and
 * firework values that the pass uploads. RenderScene sets samplers, constants and shared buffers,
 * drops the batches outside the frustum, sorts kinds 2 to 6 by a depth key and draws them, then
 * draws kind 1 in table order. The specular object follows in both views; the path models and a
 * closing sky belong to the direct view. The values are shared by reference and read at each call,
 * so they must be written before the pass. The textures and matrices of the shadow and lights maps
 * are taken as they stand at that moment.
 */
#include "game/render/scene_render.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/effect_targets.h"
#include "game/render/frame.h"
#include "game/render/pair_sort.h"
#include "game/render/render_init.h"
#include "game/render/scene.h"
#include "game/render/scene_animation.h"
#include "game/render/scene_maps.h"
#include "game/render/shader_slots.h"
#include "game/render/sky.h"
#include "game/render/water.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

// SetSceneLightingFromImage fills the lighting record alone; the fog's near distance and the
// firework values are written through their own references.
SceneLighting g_sceneLighting;
float g_fogNear = 0.0f;
float g_fireworkRadius = 0.0f;
Vector4 g_fireworkPosition;
Vector4 g_fireworkColour;
bool g_unsortedWarned = false;

constexpr uint32_t kPassCullNone = 0;
constexpr uint32_t kPassCullClockwise = 2;
constexpr uint32_t kPassCullCounterClockwise = 6;
constexpr uint32_t kPassAddressWrap = 0;
constexpr uint32_t kPassAddressClamp = 2;
constexpr uint32_t kPassFilterPoint = 0;
constexpr uint32_t kPassFilterLinear = 1;
constexpr uint32_t kPassFilterAnisotropic = 4;
constexpr uint32_t kPassCompareGreaterEqual = 6;
constexpr uint32_t kPassCompareAlways = 7;
constexpr uint32_t kPassStencilReplace = 2;
constexpr uint32_t kPassAlphaRef = 128;
// Colour written as it comes, the target's alpha cleared: the lit kinds mark no depth of field.
constexpr uint32_t kBlendColourKeepAlphaZero = 0x00000001u;
constexpr uint32_t kPassFirstKind = kKindUnnamed;

gpu::D3DDevice* PassDevice() { return Display().device; }

Vector4 FromArray(const std::array<float, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

// The scene's sampler set-up: linear, linear mipmapping and the pass's LOD bias.
void SetSceneFiltering(uint32_t sampler, bool withBias, float bias) {
  gpu::D3DDevice* d = PassDevice();
  gpu::D3DDevice_SetSamplerState_MinFilter(d, sampler, kPassFilterLinear);
  gpu::D3DDevice_SetSamplerState_MagFilter(d, sampler, kPassFilterLinear);
  gpu::D3DDevice_SetSamplerState_VolumeMinFilter(d, sampler, kPassFilterLinear);
  gpu::D3DDevice_SetSamplerState_VolumeMagFilter(d, sampler, kPassFilterLinear);
  gpu::D3DDevice_SetSamplerState_MipFilter(d, sampler, kPassFilterLinear);
  // The device takes the bias as the bits of the float, so -1.0f goes in as 0xBF800000 and not as
  // a converted integer. Without the flag the sampler keeps the bias it has.
  if (withBias) {
    gpu::D3DDevice_SetSamplerState_MipMapLodBias(d, sampler, std::bit_cast<uint32_t>(bias));
  }
}

void SetSceneAddress(uint32_t sampler, uint32_t mode) {
  gpu::D3DDevice_SetSamplerState_AddressU(PassDevice(), sampler, mode);
  gpu::D3DDevice_SetSamplerState_AddressV(PassDevice(), sampler, mode);
}

// Sets texture 0 and draws from the stream and indices that BindSceneResources bound, so that call
// must come first.
void DrawRecord(const SceneBatchInfo& record) {
  gpu::D3DDevice_SetTexture(PassDevice(), 0, SceneRecordTexture(record));
  gpu::D3DDevice_DrawIndexedVertices(PassDevice(), gpu::kTriangleList, 0, 3 * record.firstTriangle,
                                     3 * record.triangleCount);
}

// The states that depend on a batch's kind. A blendFlag of 1 selects both
// kBlendColourKeepAlphaZero and the SHADER_SCENE_LIGHTS slot; 0 selects the plain blend and the
// pass's opaque slot.
struct KindRow {
  uint32_t alphaTest;
  bool cullNone;
  bool reflective;  // c18 the reflection factor, else 0
  uint32_t blendFlag;
};

// Kinds 5 and 6 are alpha-tested, drawn from both sides and use the lights slot. Kind 4 differs
// from the remaining kinds just in having no reflection.
KindRow RowOfKind(SceneObjectKind kind) {
  if (kind == 4) return {0, false, false, 0};
  if (kind == 5 || kind == 6) return {1, true, true, 1};
  return {0, false, true, 0};
}

}  // namespace

SceneLighting& SceneLightingRecord() { return g_sceneLighting; }

void SetSceneLightingFromImage(SceneLighting& lighting) {
  const auto& md = md::Data();
  lighting.upLightY = md.upLightY;
  lighting.upLightExposure = md.upLightExposure;
  lighting.fogFar = md.fogFar;
  lighting.baseColour = FromArray(md.baseColour);
  lighting.lightPosition = FromArray(md.lightPosition);
  lighting.upLightColour = FromArray(md.upLightColour);
  lighting.directionalColour = FromArray(md.directionalColour);
  lighting.fogColour = FromArray(md.fogColour);
  lighting.specularPower = md.specularPower;
  lighting.specularColour = FromArray(md.specularColour);
  lighting.skyScale = md.skyScale;
}

float& FogNear() { return g_fogNear; }
float& FireworkRadius() { return g_fireworkRadius; }
Vector4& FireworkPosition() { return g_fireworkPosition; }
Vector4& FireworkColour() { return g_fireworkColour; }

// Register first + j receives column j, so the shader gets each coordinate by one dot product with
// a row vector. A translation held in m[3][0] to m[3][2] ends up in the w of the first three
// registers.
void SetVertexMatrixColumns(uint32_t first, const Matrix& m) {
  float columns[16];
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) columns[4 * j + i] = m.m[i][j];
  }
  gpu::D3DDevice_SetVertexShaderConstantF(PassDevice(), first, columns, 4);
}

void SetPixelVector(uint32_t reg, const Vector4& v) {
  const float values[4] = {v.x, v.y, v.z, v.w};
  gpu::D3DDevice_SetPixelShaderConstantF(PassDevice(), reg, values, 1);
}

// Texture 0 is left out because DrawRecord sets it for each batch.
void BindSceneResources() {
  gpu::D3DDevice* d = PassDevice();
  const Scene& scene = SceneRecord();
  const RendererResources& resources = RenderResources();
  gpu::D3DDevice_SetTexture(d, 1, resources.reflectionCube);
  gpu::D3DDevice_SetTexture(d, 2, resources.historyTextures[size_t(History().textureIndex)]);
  gpu::D3DDevice_SetTexture(d, 5, GetShadowTexture());
  gpu::D3DDevice_SetTexture(d, 6, GetLightsTexture());
  gpu::D3DDevice_SetStreamSource(d, 0, scene.vertexBuffer, 0, sizeof(SceneGpuVertex), 1);
  gpu::D3DDevice_SetIndices(d, scene.indexBuffer);
}

// Gives the default texture in wireframe mode, without a table, for an index past the table and
// for an empty entry, so a batch with a missing texture is still drawn.
gpu::D3DBaseTexture* SceneRecordTexture(const SceneBatchInfo& record) {
  gpu::D3DBaseTexture* fallback = RenderResources().defaultTexture;
  if (FrameConfig().debugWireframe != 0) return fallback;
  const SceneTextureSet& set = SceneTextureTable();
  if (!set.hasTable || record.textureIndex >= set.table.size()) return fallback;
  gpu::D3DBaseTexture* texture = set.table[record.textureIndex];
  return texture != nullptr ? texture : fallback;
}

const Camera& CurrentCamera(const GameInstance& game) {
  // Any index other than 1 selects record 0, so the lookup stays within the first two records.
  return game.viewRecords[game.currentViewIndex == 1 ? 1 : 0];
}

// For row vectors, clip x is the point's dot product with column 0 and w that with column 3. The
// rule -w <= x <= w therefore gives the planes c3 + c0 and c3 - c0, and likewise for y; depth runs
// from 0 to w, which gives c2 and c3 - c2. Points inside have a distance of zero or more to all
// six.
void BuildFrustumPlanes(FrustumPlanes* out, const Matrix& m) {
  auto column = [&m](int j) { return Vector4{m.m[0][j], m.m[1][j], m.m[2][j], m.m[3][j]}; };
  const Vector4 c0 = column(0);
  const Vector4 c1 = column(1);
  const Vector4 c2 = column(2);
  const Vector4 c3 = column(3);
  auto add = [](const Vector4& a, const Vector4& b) {
    return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
  };
  auto sub = [](const Vector4& a, const Vector4& b) {
    return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
  };
  std::array<Vector4, 12>& p = out->planes;
  p[0] = add(c3, c0);
  p[1] = sub(c3, c0);
  p[2] = add(c3, c1);
  p[3] = sub(c3, c1);
  p[4] = c2;
  p[5] = sub(c3, c2);
  for (int i = 0; i < 6; ++i) {
    Vector4& q = p[size_t(i)];
    const float s = q.x * q.x + q.y * q.y + q.z * q.z;
    if (s == 0.0f) {
      // A plane without a direction becomes all zeros. Distance and radius are then both zero, so
      // it rejects no box, and the division by zero is avoided.
      q = {};
    } else {
      // The reciprocal square root refined once, as the vector unit's estimate is.
      float y = 1.0f / std::sqrt(s);
      y = y + y * (0.5f - 0.5f * s * y * y);
      q = {q.x * y, q.y * y, q.z * y, q.w * y};
    }
    // The second six entries hold the negated absolute normals, so that the box test gets its
    // radius from a plain dot product with the half extents.
    p[size_t(6 + i)] = {-std::fabs(q.x), -std::fabs(q.y), -std::fabs(q.z), 0.0f};
  }
}

// The radius is zero or negative: the box is outside when its centre lies further behind a plane
// than the box reaches. For the normal (1, 0, 0) through the origin and a half extent of 2, a
// centre at x = -5 gives -5 < -2 and is outside, while -1 is kept. A box beyond a corner of the
// frustum can pass all six tests and be drawn needlessly.
uint32_t IsBoxOutsideFrustum(const FrustumPlanes& planes, const Vector4& centre,
                             const Vector4& half) {
  for (size_t i = 0; i < 6; ++i) {
    const Vector4& p = planes.planes[i];
    const Vector4& n = planes.planes[6 + i];
    const float distance = p.x * centre.x + p.y * centre.y + p.z * centre.z + p.w * centre.w;
    const float radius = n.x * half.x + n.y * half.y + n.z * half.z;
    if (distance < radius) return 1;  // false for a NaN on either side
  }
  return 0;
}

// Scales clip depth into an integer and keeps its low 32 bits as the sort key. The fraction is cut
// off, so 2.75 gives 2; -1 gives 0xFFFFFFFF, and 2 to the power 32 wraps to 0.
uint32_t DepthKey(float clipZ) {
  const auto& md = md::Data();
  const float t = std::fma(clipZ, md.kDepthKeyScale, md.kMidpoint);
  const float u = t * md.kDepthKeyRange;
  int64_t n;
  // C++ leaves the cast undefined for NaN and for values beyond int64_t, so these are settled
  // first. The bound is 2 to the power 63: its negative still fits, hence < here and >= below. NaN
  // ends as key 0, and the upper clamp as 0xFFFFFFFF.
  if (std::isnan(u) || u < -9.2233720368547758e18f) {
    n = INT64_MIN;
  } else if (u >= 9.2233720368547758e18f) {
    n = INT64_MAX;
  } else {
    n = static_cast<int64_t>(u);
  }
  return static_cast<uint32_t>(static_cast<uint64_t>(n));
}

// Gives the range for pixel constant 32. With twoPlayerVariant at -1 the meters are not asked.
// Otherwise one frozen meter zeroes one end: player 0 alone gives {a, 0}, player 1 alone gives {0,
// 1}; both or neither give the full {a, 1}.
std::array<float, 4> SceneMinMax() {
  const float a = md::Data().kMinMaxLow;
  const float one = 1.0f;
  const float zero = 0.0f;
  if (Session().twoPlayerVariant == -1) return {a, one, zero, zero};
  if (GetPlayerMeterFrozen(0) != 0 && GetPlayerMeterFrozen(1) == 0) return {a, zero, zero, zero};
  if (GetPlayerMeterFrozen(1) != 0 && GetPlayerMeterFrozen(0) == 0) return {zero, one, zero, zero};
  return {a, one, zero, zero};
}

// If kMidpoint is a half, a side from 2 to 6 gives centre 4 and half extent 2. The centre's w
// matters too, because the frustum test multiplies each plane's offset by it.
void RecordBox(const SceneBatchInfo& r, Vector4* centre, Vector4* half) {
  const float k = md::Data().kMidpoint;
  *centre = {(r.min.x + r.max.x) * k, (r.min.y + r.max.y) * k, (r.min.z + r.max.z) * k,
             (r.min.w + r.max.w) * k};
  *half = {(r.max.x - r.min.x) * k, (r.max.y - r.min.y) * k, (r.max.z - r.min.z) * k,
           (r.max.w - r.min.w) * k};
}

// Any non-zero argument selects the mirrored view. The order of the steps counts: later draws
// reuse the constants, buffers and stencil set-up made earlier in the pass.
void RenderScene(int32_t mirroredPass) {
  const auto& md = md::Data();
  const uint8_t mirrored = mirroredPass != 0 ? 1 : 0;
  gpu::D3DDevice* d = PassDevice();
  GameInstance& game = Game();
  const Scene& scene = SceneRecord();
  const SceneLighting& light = g_sceneLighting;

  const Matrix view = mirrored != 0 ? game.reflectionViewMatrix : game.viewMatrix;
  const Matrix viewProjection = MatrixMultiply(view, game.projectionMatrix);
  // The eye is that of the current camera in both views; the mirrored one changes the matrix and
  // not this position.
  const Vector3 eye = CurrentCamera(game).Position();
  const Vector4 cameraPosition{eye.x, eye.y, eye.z, 1.0f};
  // A mirror reverses the winding of the triangles, so the side to cull is swapped with it.
  const uint32_t cull = mirrored != 0 ? kPassCullClockwise : kPassCullCounterClockwise;

  if (mirrored != 0) RenderSky(1);

  for (uint32_t sampler = 0; sampler <= 2; ++sampler) {
    SetSceneFiltering(sampler, true, md.kSceneLodBias);
  }
  gpu::D3DDevice_SetSamplerState_MaxAnisotropy(d, 0, 4);
  // Must follow the loop above, which has just set sampler 0 to linear filtering.
  gpu::D3DDevice_SetSamplerState_MinFilter(d, 0, kPassFilterAnisotropic);
  gpu::D3DDevice_SetSamplerState_MagFilter(d, 0, kPassFilterAnisotropic);
  SetSceneAddress(0, kPassAddressWrap);
  SetSceneAddress(1, kPassAddressClamp);
  SetSceneAddress(2, kPassAddressClamp);
  // Sampler 5 reads the shadow map's depths unfiltered: an average of two depths would belong to
  // neither surface.
  gpu::D3DDevice_SetSamplerState_MinFilter(d, 5, kPassFilterPoint);
  gpu::D3DDevice_SetSamplerState_MagFilter(d, 5, kPassFilterPoint);
  SetSceneAddress(5, kPassAddressClamp);
  SetSceneFiltering(6, false, 0.0f);
  SetSceneAddress(6, kPassAddressClamp);

  gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 0);
  gpu::D3DDevice_SetBlendState(d, 0, 0x00010001u);
  BindShaderSlot(SHADER_SCENE);

  const std::array<float, 4> minMax = SceneMinMax();
  SetPixelVector(0, cameraPosition);
  SetPixelVector(1, light.baseColour);
  SetPixelVector(7, light.upLightColour);
  SetPixelVector(5, light.directionalColour);
  SetPixelVector(2, light.lightPosition);
  SetPixelVector(6, Splat4(light.upLightY));
  SetPixelVector(10, Splat4(light.upLightExposure));
  SetPixelVector(11, Splat4(BonusFactor()));
  SetPixelVector(12, Splat4(g_fogNear));
  // The reciprocal spares the shader a division: near 100 and far 600 give 0.002. The two
  // distances must differ for it to be finite.
  SetPixelVector(13, Splat4(1.0f / (light.fogFar - g_fogNear)));
  SetPixelVector(14, light.fogColour);
  SetPixelVector(15, g_fireworkPosition);
  SetPixelVector(16, g_fireworkColour);
  SetPixelVector(17, Splat4(g_fireworkRadius));
  SetPixelVector(18, Splat4(md.kReflectionFactor));
  const Vector3 target = game.targetWorldMatrix.Row(3);
  SetPixelVector(19, {target.x, target.y, target.z, game.targetWorldMatrix.m[3][3]});
  SetPixelVector(32, FromArray(minMax));
  SetPixelVector(33, Splat4(WaterHeight()));

  BindSceneResources();

  gpu::D3DDevice_SetRenderState_AlphaFunc(d, kPassCompareGreaterEqual);
  gpu::D3DDevice_SetRenderState_AlphaRef(d, kPassAlphaRef);
  gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 0);
  gpu::D3DDevice_SetRenderState_CullMode(d, cull);
  // The test passes everywhere and writes the reference value, so from here on the stencil records
  // what was drawn last at a pixel. The scene's batches write 0.
  gpu::D3DDevice_SetRenderState_StencilEnable(d, 1);
  gpu::D3DDevice_SetRenderState_StencilFunc(d, kPassCompareAlways);
  gpu::D3DDevice_SetRenderState_StencilRef(d, 0);
  gpu::D3DDevice_SetRenderState_StencilPass(d, kPassStencilReplace);

  FrustumPlanes planes;
  BuildFrustumPlanes(&planes, viewProjection);

  PairArray items(0);
  RadixSortWorkspace workspace;
  const std::vector<SceneBatchInfo>& records = scene.batchInfos;
  for (size_t i = 0; i < records.size(); ++i) {
    const SceneBatchInfo& r = records[i];
    const SceneObjectKind kind = r.kind;
    // Kind 1 waits for its own loop below, and kinds 0 and 7 upwards are not static batches of
    // this pass. The mirrored view also leaves out kinds 2 and 5, so it reflects 3, 4 and 6 and
    // then kind 1.
    if (kind == 0 || kind == 1 || kind >= 7) continue;
    if (mirrored != 0 && (kind == 2 || kind == 5)) continue;
    Vector4 centre;
    Vector4 half;
    RecordBox(r, &centre, &half);
    if (IsBoxOutsideFrustum(planes, centre, half) == 1) continue;
    const Vector4 clip = TransformFull(centre, viewProjection);
    // The pair carries the record's index, so sorting moves small items and the record table keeps
    // its order.
    items.PushBack({static_cast<uint32_t>(i), DepthKey(clip.z)});
  }
  RadixSortPairs(workspace, items);
  if (items.count > 1 && workspace.scratch.capacity < items.count && !g_unsortedWarned) {
    // The sort had no room for its passes; the batches keep their table order.
    g_unsortedWarned = true;
    LOOM_LOG_WARN("render", "no memory to sort {} scene batches: drawing them unsorted",
                  items.count);
  }

  SetVertexMatrixColumns(0, viewProjection);
  SetVertexMatrixColumns(4, Matrix::Identity());
  // The two map matrices come already transposed and are transposed once more on upload, so c8 to
  // c15 hold the rows of the original products, unlike c0 to c3 with their columns.
  Matrix shadowMatrix;
  GetShadowMatrix(&shadowMatrix);
  SetVertexMatrixColumns(8, shadowMatrix);
  Matrix lightsMatrix;
  GetLightsMatrix(&lightsMatrix);
  SetVertexMatrixColumns(12, lightsMatrix);

  // Kept in a variable because the loop below returns to this slot after each run of kinds 5 and
  // 6.
  const ShaderSlotId opaqueSlot = mirrored != 0 ? SHADER_WATER : SHADER_SCENE;
  BindShaderSlot(opaqueSlot);
  SceneObjectKind previousKind = kPassFirstKind;
  // Zero matches the plain blend and the opaque slot set just above, so the first batch of kinds 2
  // to 4 switches neither.
  uint32_t previousBlend = 0;
  for (int32_t k = 0; k < items.count; ++k) {
    const SceneBatchInfo& r = records[items.data[k].value];
    // Sorting by depth mixes the kinds, so states can switch back and forth. For the run 3, 5, 6,
    // 4 the blend and shader change at 5, stay at 6 and change back at 4.
    if (r.kind != previousKind) {
      previousKind = r.kind;
      const KindRow row = RowOfKind(r.kind);
      gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, row.alphaTest);
      gpu::D3DDevice_SetRenderState_CullMode(d, row.cullNone ? kPassCullNone : cull);
      SetPixelVector(18, Splat4(row.reflective ? md.kReflectionFactor : 0.0f));
      if (row.blendFlag != previousBlend) {
        if (row.blendFlag == 0) {
          gpu::D3DDevice_SetBlendState(d, 0, 0x00010001u);
          BindShaderSlot(opaqueSlot);
        } else {
          gpu::D3DDevice_SetBlendState(d, 0, kBlendColourKeepAlphaZero);
          BindShaderSlot(SHADER_SCENE_LIGHTS);
        }
        previousBlend = row.blendFlag;
      }
    }
    DrawRecord(r);
  }

  // The ground receives the shadow, in table order; the blend stays as the last batch left it.
  gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 0);
  gpu::D3DDevice_SetRenderState_CullMode(d, cull);
  gpu::D3DDevice_SetTexture(d, 6, GetLightsTexture());
  // The last sorted batch may have been of kind 4, which leaves this factor at zero.
  SetPixelVector(18, Splat4(md.kReflectionFactor));
  GetLightsMatrix(&lightsMatrix);
  SetVertexMatrixColumns(12, lightsMatrix);
  BindShaderSlot(mirrored != 0 ? SHADER_WATER : SHADER_SCENE_SHADOWED);
  for (size_t i = 0; i < records.size(); ++i) {
    const SceneBatchInfo& r = records[i];
    // These batches use the same frustum planes as the sorted ones but need no depth key.
    if (r.kind != 1) continue;
    Vector4 centre;
    Vector4 half;
    RecordBox(r, &centre, &half);
    if (IsBoxOutsideFrustum(planes, centre, half) == 1) continue;
    DrawRecord(r);
  }

  gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 0);
  gpu::D3DDevice_SetRenderState_CullMode(d, cull);
  // Puts sampler 0 back to linear filtering and clears the LOD bias of the pass, so that the draws
  // after it do not inherit either.
  for (uint32_t sampler = 0; sampler <= 3; ++sampler) SetSceneFiltering(sampler, true, 0.0f);
  gpu::D3DDevice_SetSamplerState_MaxAnisotropy(d, 0, 1);

  if (mirrored == 0) DrawPathModels();
  // Pixels written under this reference are marked 255, which sets the specular object apart from
  // the scene's 0. The direct view goes back to 0 before its sky.
  gpu::D3DDevice_SetRenderState_StencilRef(d, 255);
  DrawSpecularObject(mirrored, view, viewProjection, &cameraPosition);
  if (mirrored == 0) {
    gpu::D3DDevice_SetRenderState_StencilRef(d, 0);
    RenderSky(0);
  }
  // Left on, the stencil would go on recording the draws that follow the pass.
  gpu::D3DDevice_SetRenderState_StencilEnable(d, 0);
}

}  // namespace game
