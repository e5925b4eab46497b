/*
 * Finds the part of the horizontal plane y = h that a camera can see and draws it as flat
 * triangles. DrawSpecularObject derives h from the gated bonus and stores it through WaterHeight
 * before anything else uses it. CutWaterPlane then moves the plane into view space, cuts it with
 * the edges of the view pyramid and returns the cuts as world-space corners. Those corners must
 * stay in edge order, because the draw joins them into a fan around the first one.
 */
#include "game/render/water.h"

#include <cmath>
#include <cstring>

#include "game/flow/game_instance.h"
#include "game/flow/tuning_block.h"
#include "game/foundation/camera.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/display_setup.h"
#include "game/render/frame.h"
#include "game/render/scene.h"
#include "game/render/scene_render.h"
#include "game/render/shader_slots.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr float kParallelLimit = 1.1920929e-7f;  // 2^-23
// Three floats, x, y and z, for each vertex written below.
constexpr uint32_t kSpecularStride = 12;

// Eye to each far corner and around the far rectangle, so that consecutive cuts follow each
// other around the polygon.
constexpr int kPyramidEdges[8][2] = {{0, 4}, {4, 5}, {1, 5}, {5, 6},
                                     {2, 6}, {7, 6}, {3, 7}, {4, 7}};

// With w = 1 this is the point's distance from the plane, scaled by the normal's length; the sign
// tells the side.
float PlaneDot4(const Vector4& a, const Vector4& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
float PlaneDot3(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float AxisOf(const Vector4& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

}  // namespace

float& WaterHeight() {
  // Read from the module data once, at the first call; after that it holds whatever was last
  // stored through the reference.
  static float height = md::Data().reflectionHeight;
  return height;
}

WaterPolygon CutWaterPlane(const Matrix& view, float fieldOfView, float aspect, float h) {
  const auto& md = md::Data();
  Matrix inverse;
  MatrixInverse(&inverse, nullptr, view);
  // The world plane y = h in view space: the inverse's rows against (0, 1, 0, -h).
  const Vector4 n{0.0f, 1.0f, 0.0f, -h};
  // A view-space point v lies at v * inverse in the world, so its dot product with this plane
  // equals its world height minus h.
  Vector4 plane;
  float* pl = &plane.x;
  for (int j = 0; j < 4; ++j) {
    pl[j] = inverse.m[j][0] * n.x + inverse.m[j][1] * n.y + inverse.m[j][2] * n.z +
            inverse.m[j][3] * n.w;
  }

  const float zf = md.kWaterFarDistance;
  const float yh = zf * std::tan(md.kMidpoint * fieldOfView);
  const float xh = yh * aspect;
  const float low = yh * md.kWaterFarLowY;
  const float high = yh * md.kWaterFarHighY;
  const Vector4 eye{0.0f, 0.0f, 0.0f, 1.0f};
  // The eye is repeated four times so that each edge to a far corner has a start index of its own.
  const Vector4 pyramid[8] = {eye,
                              eye,
                              eye,
                              eye,
                              {-xh, low, zf, 1.0f},
                              {-xh, high, zf, 1.0f},
                              {xh, high, zf, 1.0f},
                              {xh, low, zf, 1.0f}};

  WaterPolygon polygon;
  for (const auto& edge : kPyramidEdges) {
    const Vector4& s = pyramid[edge[0]];
    const Vector4& e = pyramid[edge[1]];
    // Both ends have w = 1, so the plane's w cancels in the difference and three terms are enough.
    const float den = PlaneDot3(s, plane) - PlaneDot3(e, plane);
    if (std::fabs(den) <= kParallelLimit) continue;  // parallel to the plane
    // Ends at distances 2 and -6 give t = 2 / 8 = 0.25, a quarter of the way from s to e.
    const float t = PlaneDot4(s, plane) / den;
    const Vector4 c{s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t, s.z + (e.z - s.z) * t,
                    s.w + (e.w - s.w) * t};
    if (std::isnan(c.x) || std::isnan(c.y) || std::isnan(c.z) || std::isnan(c.w)) continue;
    int axis = 0;
    // Takes the first axis along which the edge is long enough to divide by; an edge short on all
    // three is dropped.
    while (axis < 3 && !(std::fabs(AxisOf(e, axis) - AxisOf(s, axis)) >= md.kWaterMinExtent))
      ++axis;
    if (axis == 3) continue;
    const auto u = static_cast<float>(static_cast<double>(AxisOf(c, axis) - AxisOf(s, axis)) /
                                      static_cast<double>(AxisOf(e, axis) - AxisOf(s, axis)));
    // Half open: a cut at the edge's end belongs to the next edge.
    if (!(0.0f <= u && u < 1.0f)) continue;
    polygon.points[polygon.count++] = TransformFull(c, inverse);
  }
  return polygon;
}

void DrawSpecularObject(uint8_t mirrored, const Matrix& view, const Matrix& viewProjection,
                        const Vector4* cameraPosition) {
  const auto& md = md::Data();
  if (mirrored != 0 || Tuning().waterEnabled == 0) return;
  const float h = std::fma(GatedBonusFactor(), md.kWaterHeightScale, -md.kWaterHeightOffset);
  // Stored even if the polygon turns out empty, but left alone when the test above returns early.
  WaterHeight() = h;
  const Camera& camera = CurrentCamera(Game());
  const WaterPolygon polygon = CutWaterPlane(view, camera.fov, camera.aspect, h);

  gpu::D3DDevice* d = Display().device;
  SetBlendOpaque();
  BindShaderSlot(SHADER_SPECULAR);
  SetVertexMatrixColumns(0, viewProjection);
  SetVertexMatrixColumns(4, Matrix::Identity());
  const SceneLighting& light = SceneLightingRecord();
  SetPixelVector(0, *cameraPosition);
  SetPixelVector(1, light.baseColour);
  SetPixelVector(2, light.lightPosition);
  SetPixelVector(3, Splat4(light.specularPower));
  SetPixelVector(4, light.specularColour);
  SetPixelVector(12, Splat4(1.0f - BonusFactor()));
  SetPixelVector(13, Splat4(1.0f - GatedBonusFactor()));
  gpu::D3DDevice_SetTexture(d, 0, Display().reflectionTexture);
  gpu::D3DDevice_SetTexture(d, 1, NoiseImageRecord().image);
  gpu::D3DDevice_SetSamplerState_AddressU(d, 1, 0);
  gpu::D3DDevice_SetSamplerState_AddressV(d, 1, 0);

  // Fewer than three corners enclose no area, and the unsigned subtraction below would wrap for 0
  // or 1.
  if (polygon.count < 3) return;
  const uint32_t triangles = polygon.count - 2;
  auto* v = static_cast<float*>(
      gpu::D3DDevice_BeginVertices(d, gpu::kTriangleList, 3 * triangles, kSpecularStride));
  if (v == nullptr) return;
  // Five corners give the triangles (0,1,2), (0,2,3) and (0,3,4), nine vertices in all; this
  // covers the polygon only because it is convex.
  for (uint32_t i = 1; i <= triangles; ++i) {
    for (const uint32_t k : {0u, i, i + 1}) {
      const Vector4& p = polygon.points[k];
      *v++ = p.x;
      *v++ = p.y;
      *v++ = p.z;
    }
  }
  gpu::D3DDevice_EndVertices(d);
}

}  // namespace game
