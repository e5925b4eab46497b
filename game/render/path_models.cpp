// The models that travel along the scene's paths (kinds 7, 8 and 9), drawn by the scene pass
// with the shadowed scene shader after the static batches.
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

#include "game/flow/game_instance.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/effect_targets.h"
#include "game/render/frame.h"
#include "game/render/render_init.h"
#include "game/render/scene.h"
#include "game/render/scene_animation.h"
#include "game/render/scene_maps.h"
#include "game/render/scene_render.h"
#include "game/render/shader_slots.h"
#include "game/render/water.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr uint32_t kPathCull = 6;
constexpr uint32_t kPathFilterLinear = 1;
constexpr uint32_t kPathAddressWrap = 0;
constexpr uint32_t kPathAddressClamp = 2;
constexpr uint32_t kPathAlphaFunc = 3;
constexpr uint32_t kPathAlphaRef = 128;

// Kept between frames; DrawPathModels advances it.
PathClock g_pathClock;
// Written by BeginPathModelDraw and read by DrawModel, so the first must run before any model of
// the frame is drawn.
Matrix g_pathViewProjection;

gpu::D3DDevice* PathDevice() { return Display().device; }

// The conversion of the game's vector unit: truncation, saturating, NaN the lowest.
int32_t TruncateSaturating(float x) {
  if (std::isnan(x) || x < -2147483648.0f) return INT32_MIN;
  // 2147483648 is exact as a float while INT32_MAX is not, so the test uses it. Casting a value
  // outside the range would be undefined.
  if (x >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(x);
}

struct Phase {
  int32_t whole;
  float fraction;
};
// Splits a phase into a point index and the share of the way to the next point: 7.25 gives 7 and
// 0.25. Truncation goes toward zero, so a negative phase has a negative fraction.
Phase PhaseOf(float x) {
  const int32_t whole = TruncateSaturating(x);
  return {whole, x - static_cast<float>(whole)};
}

// The point `offset` points after `base` on a path of n points. The sum is taken in 64 bits
// and the remainder made non-negative, so a saturated phase still lands on the path.
const Vector3& PathPoint(const Vector3* points, uint32_t n, int64_t base, int64_t offset) {
  int64_t j = (base + offset) % static_cast<int64_t>(n);
  if (j < 0) j += n;
  return points[j];
}

// Linear position between two neighbouring points. The path is closed: on 10 points, base 8 with
// phase 1.5 lies halfway between points 9 and 0. The second index is formed in 64 bits because a
// saturated whole part plus one would overflow.
Vector3 Along(const Vector3* points, uint32_t n, int64_t base, const Phase& phase) {
  const Vector3& a = PathPoint(points, n, base, phase.whole);
  const Vector3& b = PathPoint(points, n, base, int64_t{phase.whole} + 1);
  const float t = phase.fraction;
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

float Dot3(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

using ModelDraw = void (*)(Matrix world, int32_t k);

// One kind of model: the paths it travels, the spacing of its copies in points, and the function
// that draws one copy.
struct PathGroup {
  uint32_t modelCount;
  const uint32_t* paths;
  const uint32_t* pathCount;  // read again after every path
  uint32_t pointsPerModel;
  float speed;
  bool raised;
  ModelDraw draw;
};

// Spreads copies along each path of the group. All copies share the same two phases and differ
// only in their starting point, so the spacing along the path, counted in points, stays constant.
void DrawGroup(const PathGroup& group, float t, float lookAhead) {
  if (static_cast<int32_t>(group.modelCount) <= 0) return;
  const Scene& scene = SceneRecord();
  const auto& md = md::Data();
  const float s = group.speed;
  // The first group's speed is one, which leaves its phases as they are.
  const Phase current = PhaseOf(s * t);
  // The look-ahead is added before scaling, so it is a time and covers more points at a higher
  // speed.
  const Phase ahead = PhaseOf(s * (t + lookAhead));
  for (uint32_t u = 0; u < *group.pathCount; ++u) {
    const ScenePath& path = scene.file.paths[group.paths[u]];
    const Vector3* points = scene.file.pathPoints.data() + path.firstPoint;
    const uint32_t n = path.pointCount;
    // A path of 50 points with 16 per model carries 3 copies, starting at points 0, 16 and 32. A
    // path shorter than one spacing carries none, so an empty path never reaches the remainder in
    // PathPoint.
    const int32_t m = static_cast<int32_t>(n / group.pointsPerModel);
    for (int32_t i = 0; i < m; ++i) {
      const int64_t b = int64_t{group.pointsPerModel} * i;
      Matrix world =
          PlacePathCopy(points, n, b, current.whole, current.fraction, ahead.whole, ahead.fraction);
      // Row 3 holds the translation, so this lifts the copy vertically by the water height plus a
      // fixed offset.
      if (group.raised) world.m[3][1] = world.m[3][1] + (WaterHeight() + md.kPathRaisedHeight);
      // The models take turns along a path: with 2 models, 5 copies use 0, 1, 0, 1, 0. The turn
      // starts over on the next path.
      group.draw(world, i % static_cast<int32_t>(group.modelCount));
    }
  }
}

void DrawModel(const Matrix& world, int32_t batch) {
  gpu::D3DDevice* d = PathDevice();
  // Vectors are rows here, so the world matrix comes first in the product. The world matrix alone
  // follows in the next four registers.
  SetVertexMatrixColumns(0, MatrixMultiply(world, g_pathViewProjection));
  SetVertexMatrixColumns(4, world);
  const SceneBatchInfo& r = SceneRecord().batchInfos[static_cast<size_t>(batch)];
  gpu::D3DDevice_SetTexture(d, 0, SceneRecordTexture(r));
  // The batch record counts triangles, while the draw call wants indices, hence the factor of 3.
  gpu::D3DDevice_DrawIndexedVertices(d, gpu::kTriangleList, 0, 3 * r.firstTriangle,
                                     3 * r.triangleCount);
}

}  // namespace

// Builds an upright world matrix at the current phase, facing the point at the ahead phase. Rows 0
// to 3 are side, up, forward and position.
Matrix PlacePathCopy(const Vector3* points, uint32_t n, int64_t base, int32_t whole, float fraction,
                     int32_t aheadWhole, float aheadFraction) {
  const Vector3 up{0.0f, 1.0f, 0.0f};
  const Vector3 p = Along(points, n, base, {whole, fraction});
  const Vector3 q = Along(points, n, base, {aheadWhole, aheadFraction});
  Vector3 d{q.x - p.x, q.y - p.y, q.z - p.z};
  const float along = Dot3(d, up);
  // Removes the vertical part so that a climbing path does not tilt the model. From (0,0,0) to
  // (3,5,4) the direction becomes (3,0,4), the forward row (0.6,0,0.8) and the side row
  // (0.8,0,-0.6).
  d = {d.x - up.x * along, d.y - up.y * along, d.z - up.z * along};
  const float length2 = Dot3(d, d);
  // A copy that only rises or falls, or stands, has no heading: it faces world +z.
  Vector3 f{0.0f, 0.0f, 1.0f};
  // NaN fails the first test and infinity the second, so the normalisation never divides by zero
  // or spreads a bad value.
  if (length2 > 0.0f && std::isfinite(length2)) {
    const float r = 1.0f / std::sqrt(length2);
    f = {d.x * r, d.y * r, d.z * r};
  }
  Vector3 side{up.y * f.z - up.z * f.y, up.z * f.x - up.x * f.z, up.x * f.y - up.y * f.x};
  // The forward vector is horizontal and of unit length, so its cross product with up cannot
  // vanish.
  const float rs = 1.0f / std::sqrt(Dot3(side, side));
  side = {side.x * rs, side.y * rs, side.z * rs};
  Matrix world;
  world.SetRow(0, side);
  world.SetRow(1, up);
  world.SetRow(2, f);
  world.SetRow(3, p);
  world.m[3][3] = 1.0f;
  return world;
}

// Hands out the clock itself, so a caller's changes affect the next DrawPathModels.
PathClock& PathModelClock() { return g_pathClock; }

// Sets the state shared by all path models: samplers, shader, pixel constants and scene resources.
// DrawModel then changes only the matrices and texture 0.
void BeginPathModelDraw() {
  const auto& md = md::Data();
  gpu::D3DDevice* d = PathDevice();
  GameInstance& game = Game();
  const SceneLighting& light = SceneLightingRecord();
  g_pathViewProjection = MatrixMultiply(game.viewMatrix, game.projectionMatrix);
  const Vector3 eye = CurrentCamera(game).Position();
  for (uint32_t sampler = 0; sampler <= 2; ++sampler) {
    gpu::D3DDevice_SetSamplerState_MinFilter(d, sampler, kPathFilterLinear);
    gpu::D3DDevice_SetSamplerState_MagFilter(d, sampler, kPathFilterLinear);
    gpu::D3DDevice_SetSamplerState_VolumeMinFilter(d, sampler, kPathFilterLinear);
    gpu::D3DDevice_SetSamplerState_VolumeMagFilter(d, sampler, kPathFilterLinear);
    gpu::D3DDevice_SetSamplerState_MipFilter(d, sampler, kPathFilterLinear);
    gpu::D3DDevice_SetSamplerState_MipMapLodBias(d, sampler,
                                                 std::bit_cast<uint32_t>(md.kSceneLodBias));
  }
  for (uint32_t sampler = 0; sampler <= 2; ++sampler) {
    // Sampler 0 takes each model's own texture, which may repeat; samplers 1 and 2 are clamped at
    // their edges.
    const uint32_t mode = sampler == 0 ? kPathAddressWrap : kPathAddressClamp;
    gpu::D3DDevice_SetSamplerState_AddressU(d, sampler, mode);
    gpu::D3DDevice_SetSamplerState_AddressV(d, sampler, mode);
  }
  gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 0);
  gpu::D3DDevice_SetBlendState(d, 0, 0x00010001u);
  BindShaderSlot(SHADER_SCENE_SHADOWED);

  SetPixelVector(0, {eye.x, eye.y, eye.z, 1.0f});
  SetPixelVector(1, light.baseColour);
  SetPixelVector(7, light.upLightColour);
  SetPixelVector(5, light.directionalColour);
  SetPixelVector(2, light.lightPosition);
  SetPixelVector(6, Splat4(light.upLightY));
  SetPixelVector(11, Splat4(BonusFactor()));
  SetPixelVector(15, FireworkPosition());
  SetPixelVector(16, FireworkColour());
  SetPixelVector(17, Splat4(FireworkRadius()));
  SetPixelVector(18, Splat4(md.kReflectionFactor));
  // The translation row of the target's matrix, passed with the matrix's own fourth element.
  const Vector3 target = game.targetWorldMatrix.Row(3);
  SetPixelVector(19, {target.x, target.y, target.z, game.targetWorldMatrix.m[3][3]});

  BindSceneResources();
  gpu::D3DDevice_SetRenderState_AlphaFunc(d, kPathAlphaFunc);
  gpu::D3DDevice_SetRenderState_AlphaRef(d, kPathAlphaRef);
  gpu::D3DDevice_SetRenderState_AlphaTestEnable(d, 0);
  gpu::D3DDevice_SetRenderState_CullMode(d, kPathCull);
}

// The index k comes from DrawGroup, which keeps it below the kind's model count; it selects a
// batch through the scene's table for that kind. The next two functions do the same for their
// kinds.
void DrawKind7Model(Matrix world, int32_t k) {
  DrawModel(world, SceneRecord().kind7Batches[static_cast<size_t>(k)]);
}
void DrawKind8Model(Matrix world, int32_t k) {
  DrawModel(world, SceneRecord().kind8Batches[static_cast<size_t>(k)]);
}
void DrawKind9Model(Matrix world, int32_t k) {
  DrawModel(world, SceneRecord().kind9Batches[static_cast<size_t>(k)]);
}

void DrawPathModels() {
  const auto& md = md::Data();
  BeginPathModelDraw();
  // The clock never runs back: a song that starts again or loops carries the models on.
  const float songTime = Game().songTime;
  float step = songTime - g_pathClock.lastSongTime;
  // The negated test catches NaN as well as a backward step. When the song time falls from 90 to
  // 0.5, the step is 0 and the models pause for one frame.
  if (!(step >= 0.0f)) step = 0.0f;
  // Stored even when the step was dropped, so the next frame measures from the new song position.
  g_pathClock.lastSongTime = songTime;
  g_pathClock.time = g_pathClock.time + step;
  const float t = g_pathClock.time;
  const float lookAhead = md.kPathLookAhead;
  const Scene& scene = SceneRecord();
  // The path counts are passed by address because DrawGroup reads them again as it loops.
  const PathGroup groups[] = {
      {scene.kind7Count, scene.pathGroup0.data(), &scene.pathGroup0Count, 3, 1.0f, false,
       DrawKind7Model},
      {scene.kind8Count, scene.pathGroup8.data(), &scene.pathGroup8Count, 16, md.kPathLookAhead,
       true, DrawKind8Model},
      {scene.kind9Count, scene.pathGroup9.data(), &scene.pathGroup9Count, 16, md.kPathKind9Speed,
       false, DrawKind9Model},
  };
  for (const PathGroup& group : groups) DrawGroup(group, t, lookAhead);
  gpu::D3DDevice_SetRenderState_CullMode(PathDevice(), kPathCull);
}

}  // namespace game
