// The shadow and lights maps rendered once after loading, on the recording device: their
// matrices, the casters drawn and the states set per kind, the clears and resolves of an empty
// scene, the light sprites, and a map whose surface or texture cannot be made; on the GL back end,
// the depth a caster leaves in the shadow map.
#include "game/render/scene_maps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/render/display_setup.h"
#include "runtime/gpu/call_log.h"
#include "tests/game/render/render_fixture.h"
#include "tests/game/render/render_gl_fixture.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using gpu::CallId;

// Element by element, so -0 equals 0.
bool Same(const Matrix& a, const Matrix& b) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (a.m[i][j] != b.m[i][j]) return false;
    }
  }
  return true;
}

TEST(SceneMapMatrices, LookToAndShadowMatricesOfTheIdentity) {
  Matrix view;
  BuildLookToMatrix(&view, {0, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0});
  EXPECT_TRUE(Same(view, Matrix::Identity()));
  // A view from elsewhere takes the eye to the origin and looks along +z.
  BuildLookToMatrix(&view, {1, 2, 3, 0}, {0, -4, 0, 0}, {0, 0, 1, 0});
  const Vector4 eye = TransformVector4({1, 2, 3, 1}, view);
  const Vector4 ahead = TransformVector4({1, -8, 3, 1}, view);
  EXPECT_FLOAT_EQ(eye.x, 0.0f);
  EXPECT_FLOAT_EQ(eye.y, 0.0f);
  EXPECT_FLOAT_EQ(eye.z, 0.0f);
  EXPECT_FLOAT_EQ(ahead.z, 10.0f);

  ComputeShadowMatrices(Matrix::Identity(), Matrix::Identity());
  Matrix shadow;
  GetShadowMatrix(&shadow);
  EXPECT_TRUE(Same(shadow, Matrix::Identity()));
  ResetSceneMaps();
}

class SceneMapsTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Display().device = gpu::CreateDevice({}).release();
    CreateShaderSet();
    device().log().Clear();
  }
  void TearDown() override {
    SceneRecord().batchInfos.clear();
    SceneRecord().lights.clear();
    ResetSceneMaps();
    RenderTest::TearDown();
  }
  static SceneBatchInfo Record(SceneObjectKind kind, uint32_t first, uint32_t count) {
    SceneBatchInfo r;
    r.kind = kind;
    r.firstTriangle = first;
    r.triangleCount = count;
    return r;
  }
  std::vector<std::string> Calls(CallId id) {
    std::vector<std::string> out;
    for (const gpu::CallRecord& c : device().log().Of(id)) out.push_back(c.ToString());
    return out;
  }
};

TEST_F(SceneMapsTest, CastersSkipTheSkyAndThePathModelsAndSetStatesWhenTheKindChanges) {
  std::vector<SceneBatchInfo>& records = SceneRecord().batchInfos;
  const SceneObjectKind kinds[] = {1, 3, 4, 6, 0, 8, 9, 3};
  for (uint32_t i = 0; i < 8; ++i) records.push_back(Record(kinds[i], 10 * i, i + 1));
  RenderShadowMap();
  // Draws of records 0, 1, 2, 3 and 7, whole triangles from their first.
  std::vector<std::string> draws;
  for (const gpu::CallRecord& c : device().log().Of(CallId::kDrawIndexedVertices)) {
    draws.push_back(std::to_string(c.args[2]) + "+" + std::to_string(c.args[3]));
  }
  EXPECT_EQ(draws, (std::vector<std::string>{"0+3", "30+6", "60+9", "90+12", "210+24"}));
  // The pass's set-up, then kind 1's and kind 3's states (kind 4 and 6 have none), and kind 3's
  // again after kind 6.
  std::vector<std::string> states;
  for (const gpu::CallRecord& c : device().log().Of(CallId::kSetRenderState)) {
    const std::string s = c.ToString();
    if (s.find("AlphaTestEnable") != std::string::npos || s.find("CullMode") != std::string::npos) {
      states.push_back(s.substr(15));
    }
  }
  const std::vector<std::string> expected = {
      "AlphaTestEnable(0x0)", "AlphaTestEnable(0x0)", "CullMode(0x6)",  // the set-up
      "AlphaTestEnable(0x0)", "CullMode(0x6)",                          // kind 1
      "AlphaTestEnable(0x0)", "CullMode(0x6)",                          // kind 3
      "AlphaTestEnable(0x0)", "CullMode(0x6)"};                         // kind 3 again
  EXPECT_EQ(states, expected);
  // The casters' constants: the shadow matrix, then the identity as the world.
  Matrix shadow;
  GetShadowMatrix(&shadow);
  const float* c = &device().state().vertexConstants[0];
  EXPECT_EQ(std::memcmp(c, &shadow, 64), 0);
  const Matrix identity = Matrix::Identity();
  EXPECT_EQ(std::memcmp(c + 16, &identity, 64), 0);
  EXPECT_EQ(device().state().vertexShader, ShaderSlots()[SHADER_SHADOW_CASTER].vertexShader);
}

TEST_F(SceneMapsTest, EmptyScenesStillClearAndResolveBothMaps) {
  gpu::D3DSurface* before = device().state().renderTargets[0];
  RenderShadowMap();
  RenderLightsMap();
  ASSERT_NE(GetShadowTexture(), nullptr);
  ASSERT_NE(GetLightsTexture(), nullptr);
  const auto clears = device().log().Of(CallId::kClear);
  ASSERT_EQ(clears.size(), 2u);
  EXPECT_EQ(clears[0].args[2], 0x30u);  // depth and stencil
  EXPECT_EQ(clears[1].args[2], 0x3Fu);
  const auto resolves = device().log().Of(CallId::kResolve);
  ASSERT_EQ(resolves.size(), 2u);
  EXPECT_EQ(resolves[0].args[0], 4u);  // the depth surface
  EXPECT_EQ(resolves[0].args[2], reinterpret_cast<uint64_t>(GetShadowTexture()));
  EXPECT_EQ(resolves[1].args[0], 0u);
  EXPECT_EQ(resolves[1].args[2], reinterpret_cast<uint64_t>(GetLightsTexture()));
  EXPECT_TRUE(device().log().Of(CallId::kBeginVertices).empty());
  // Both passes put the targets back.
  EXPECT_EQ(device().state().renderTargets[0], before);
  EXPECT_EQ(device().state().RenderState(gpu::RS::kHiZEnable), 1u);
  EXPECT_EQ(device().state().RenderState(gpu::RS::kPointSpriteEnable), 0u);
  // The lights matrix maps a point to clip space with w = 1: its fourth row is (0, 0, 0, 1).
  Matrix lights;
  GetLightsMatrix(&lights);
  EXPECT_EQ(lights.m[3][0], 0.0f);
  EXPECT_EQ(lights.m[3][1], 0.0f);
  EXPECT_EQ(lights.m[3][2], 0.0f);
  EXPECT_EQ(lights.m[3][3], 1.0f);
}

TEST_F(SceneMapsTest, EachLightIsOnePointOfItsOwnBytes) {
  SceneLight a;
  a.position = {1.0f, 2.0f, 3.0f};
  a.colour = 0xFF102030u;
  a.size = 24.0f;
  SceneLight b = a;
  b.colour = 0xFF405060u;
  SceneRecord().lights = {a, b};
  RenderLightsMap();
  const auto begins = device().log().Of(CallId::kBeginVertices);
  ASSERT_EQ(begins.size(), 2u);
  for (const gpu::CallRecord& c : begins) {
    EXPECT_EQ(c.args[0], gpu::kPointList);
    EXPECT_EQ(c.args[1], 1u);
    EXPECT_EQ(c.args[2], 20u);
  }
  EXPECT_EQ(device().log().Of(CallId::kEndVertices).size(), 2u);
  EXPECT_EQ(device().state().vertexShader, ShaderSlots()[SHADER_LIGHT_SPRITES].vertexShader);
}

TEST_F(SceneMapsTest, AMapThatCannotBeMadeIsNotDrawnAndTheSceneSamplesNothing) {
  struct Case {
    CallId fails;
    uint32_t skip;
  };
  SceneRecord().batchInfos.push_back(Record(1, 0, 2));
  for (const Case c : {Case{CallId::kCreateSurface, 0}, Case{CallId::kCreateTexture, 0}}) {
    SCOPED_TRACE(gpu::CallName(c.fails));
    ResetSceneMaps();
    device().log().Clear();
    device().PlantFailure(c.fails, c.skip);
    RenderShadowMap();
    device().PlantFailure(c.fails, c.skip);
    RenderLightsMap();
    EXPECT_EQ(GetShadowTexture(), nullptr);
    EXPECT_EQ(GetLightsTexture(), nullptr);
    EXPECT_TRUE(device().log().Of(CallId::kClear).empty());
    EXPECT_TRUE(device().log().Of(CallId::kResolve).empty());
    EXPECT_TRUE(device().log().Of(CallId::kDrawIndexedVertices).empty());
    // The shadow matrices are computed all the same; the lights map's stay zero.
    Matrix shadow;
    GetShadowMatrix(&shadow);
    EXPECT_FALSE(Same(shadow, Matrix{}));
    Matrix lights;
    GetLightsMatrix(&lights);
    EXPECT_TRUE(Same(lights, Matrix{}));
  }
}

// A flat caster under the orthographic light, on the GL back end: the depth resolved into the
// shadow texture at the projection of two of its points is their depth under the shadow matrix.
class ShadowMapGlTest : public testing::RenderGlTest {
 protected:
  static constexpr uint32_t kDepthProbe = 0xFFFF1002u;
  static constexpr float kHeight = 40.0f;  // the caster's plane, y = 40
  static constexpr float kHalf = 4000.0f;  // wider than the light's view

  void SetUp() override {
    RenderGlTest::SetUp();
    if (d_ == nullptr) return;
    Scene& scene = SceneRecord();
    // The plane twice, once in each winding, so whichever the culling keeps is drawn.
    const SceneGpuVertex corners[4] = {{-kHalf, kHeight, -kHalf, 0, 0, 0},
                                       {kHalf, kHeight, -kHalf, 0, 0, 0},
                                       {kHalf, kHeight, kHalf, 0, 0, 0},
                                       {-kHalf, kHeight, kHalf, 0, 0, 0}};
    const uint32_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    scene.vertexBuffer = VertexBuffer(corners, sizeof corners);
    scene.indexBuffer = MakeIndexBuffer(sizeof indices, gpu::kIndex32);
    std::memcpy(gpu::D3DIndexBuffer_Lock(scene.indexBuffer, 0, 0, 0), indices, sizeof indices);
    gpu::D3DIndexBuffer_Unlock(scene.indexBuffer);
    SceneBatchInfo caster;
    caster.kind = 1;
    caster.firstTriangle = 0;
    caster.triangleCount = 4;
    scene.batchInfos = {caster};
  }
  void TearDown() override {
    Scene& scene = SceneRecord();
    scene.batchInfos.clear();
    scene.vertexBuffer = nullptr;
    scene.indexBuffer = nullptr;
    ResetSceneMaps();
    RenderGlTest::TearDown();
  }

  // The shadow texture's depth at `uv`, read through a probe that splits it over two channels.
  double DepthAt(float u, float v) {
    gpu::D3DSurface* target = Target(1, 1);
    gpu::D3DDevice_SetRenderTarget(d_, 0, target);
    gpu::D3DDevice_SetDepthStencilSurface(d_, nullptr);
    device_->programs().Add(kDepthProbe, gpu::ShaderStage::kPixel,
                            "layout(binding = 0) uniform sampler2D s0;\n"
                            "void main() {\n"
                            "  float d = texture(s0, c[1].xy).r;\n"
                            "  float high = floor(d * 255.0) / 255.0;\n"
                            "  oC0 = vec4(high, (d - high) * 255.0, 0.0, 1.0);\n"
                            "}\n");
    const float at[4] = {u, v, 0, 0};
    gpu::D3DDevice_SetPixelShaderConstantF(d_, 1, at, 1);
    gpu::D3DDevice_SetVertexDeclaration(d_, QuadDeclaration());
    gpu::D3DDevice_SetVertexShader(d_, VertexShader(gpu::kProbeScreenVertex));
    gpu::D3DDevice_SetPixelShader(d_, PixelShader(kDepthProbe));
    gpu::D3DDevice_SetTexture(d_, 0, GetShadowTexture());
    gpu::D3DDevice_SetRenderState_CullMode(d_, 0);
    gpu::D3DDevice_SetRenderState_AlphaBlendEnable(d_, 0);
    DrawScreenQuad(1, 1);
    const gpu::RgbaImage image = Read(target);
    return image.rgba[0] / 255.0 + image.rgba[1] / (255.0 * 255.0);
  }
};

TEST_F(ShadowMapGlTest, TheResolvedDepthIsTheCastersDepthUnderTheShadowMatrix) {
  RenderShadowMap();
  ASSERT_NE(GetShadowTexture(), nullptr);
  Matrix transposed;
  GetShadowMatrix(&transposed);
  const Matrix shadow = MatrixTranspose(transposed);
  for (const Vector4 point :
       {Vector4{0.0f, kHeight, 0.0f, 1.0f}, Vector4{300.0f, kHeight, -200.0f, 1.0f}}) {
    SCOPED_TRACE(point.x);
    const Vector4 clip = TransformVector4(point, shadow);
    ASSERT_NEAR(clip.w, 1.0f, 1e-6f);  // orthographic
    ASSERT_GT(clip.z, 0.05f);
    ASSERT_LT(clip.z, 0.95f);
    ASSERT_LT(std::abs(clip.x), 0.9f);
    ASSERT_LT(std::abs(clip.y), 0.9f);
    const float u = 0.5f + 0.5f * clip.x;
    const float v = 0.5f - 0.5f * clip.y;
    // Two levels of the probe's low channel, and the depth's change across a texel of the map.
    EXPECT_NEAR(DepthAt(u, v), clip.z, 2e-4) << "at " << u << ", " << v;
  }
  // Where no caster is, the clear depth stays: a map with no records is all 1.
  SceneRecord().batchInfos.clear();
  ResetSceneMaps();
  RenderShadowMap();
  EXPECT_NEAR(DepthAt(0.5f, 0.5f), 1.0, 1e-4);
}

}  // namespace
}  // namespace game
