// The water's polygon and draw, and the sky and stars.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/flow/tuning_block.h"
#include "game/render/render_init.h"
#include "game/render/scene.h"
#include "game/render/scene_render.h"
#include "game/render/sky.h"
#include "game/render/water.h"
#include "game/shaders/shader_set.h"
#include "runtime/gpu/call_log.h"
#include "runtime/gpu/device_state.h"
#include "tests/game/render/render_fixture.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using gpu::CallId;
using gpu::CallRecord;

// These must equal the values the water's own draw uses: the fan test cuts the plane again with
// them and compares the corners exactly.
constexpr float kFov = 0.8f;
constexpr float kAspect = 16.0f / 9.0f;

// The view of a camera at `position` whose rows right, up and forward are given.
Matrix ViewOf(const Vector3& right, const Vector3& up, const Vector3& forward,
              const Vector3& position) {
  // Builds the camera's world matrix row by row and inverts it. The inverse used is the one for
  // orthonormal matrices, so the three directions must be of unit length and at right angles to
  // each other.
  Matrix world = Matrix::Identity();
  world.SetRow(0, right);
  world.SetRow(1, up);
  world.SetRow(2, forward);
  world.SetRow(3, position);
  Matrix view;
  MatrixInverseOrthonormal(&view, world);
  return view;
}

TEST(WaterPlane, TheViewPyramidCutsThePlaneIntoAConvexPolygon) {
  md::LoadSynthetic();
  struct Case {
    const char* name;
    Matrix view;
    float height;
    uint32_t count;
  };
  const Case cases[] = {
      // Two eye edges to the lower corners and the two vertical far edges.
      {"level above", ViewOf({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 30, 0}), 0.0f, 4},
      {"straight down", ViewOf({1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 30, 0}), 0.0f, 4},
      {"looking up", ViewOf({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 30, 0}), 0.0f, 0},
      // The eye on the plane: each edge from the eye takes it, plus the two vertical edges.
      {"eye on the water", ViewOf({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 5, 0}), 5.0f, 6},
  };
  for (const Case& c : cases) {
    const WaterPolygon polygon = CutWaterPlane(c.view, kFov, kAspect, c.height);
    // Stops at a wrong count, because the checks below read points by index and would otherwise
    // look at corners that were never cut.
    ASSERT_EQ(polygon.count, c.count) << c.name;
    for (uint32_t i = 0; i < polygon.count; ++i) {
      EXPECT_NEAR(polygon.points[i].y, c.height, 1e-3f) << c.name << " " << i;
      EXPECT_NEAR(polygon.points[i].w, 1.0f, 1e-5f) << c.name;
    }
  }
  const WaterPolygon level = CutWaterPlane(cases[0].view, kFov, kAspect, 0.0f);
  // In edge order: near left, far left, far right, near right.
  EXPECT_LT(level.points[0].x, 0.0f);
  // The second corner lies on a vertical far edge, so its depth is the far distance itself, while
  // the first lies nearer, where a lower edge from the eye meets the water.
  EXPECT_GT(level.points[1].z, level.points[0].z);
  EXPECT_NEAR(level.points[1].z, md::Data().kWaterFarDistance, 1.0f);
  EXPECT_GT(level.points[2].x, 0.0f);
  // With a level camera the two near corners are equally deep, which makes the near side of the
  // polygon run straight across the view.
  EXPECT_NEAR(level.points[3].z, level.points[0].z, 1e-2f);
  const WaterPolygon eye = CutWaterPlane(cases[3].view, kFov, kAspect, 5.0f);
  // The camera stands at z = 0, so the first corner is the eye's own position.
  EXPECT_NEAR(eye.points[0].z, 0.0f, 1e-4f);
}

class WaterSkyTest : public testing::ScenePassFixture {
 protected:
  void SetUp() override {
    ScenePassFixture::SetUp();
    GameInstance& g = Game();
    // The camera position goes into the view record and the view matrix alike, so code reading
    // either one sees the same camera.
    g.viewRecords[0].world.SetRow(3, {12.0f, 30.0f, -40.0f});
    g.viewMatrix = ViewOf({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {12.0f, 30.0f, -40.0f});
    g.projectionMatrix = Matrix::Identity();
    // Forgets the calls made during set-up. Tests that expect an empty log or an exact number of
    // draws depend on this.
    device().log().Clear();
  }
  void DrawWater(uint8_t mirrored) {
    const Vector4 camera{12.0f, 30.0f, -40.0f, 1.0f};
    DrawSpecularObject(mirrored, Game().viewMatrix, Game().viewMatrix, &camera);
  }
};

TEST_F(WaterSkyTest, TheWaterDrawsItsPolygonAsAFanAndPublishesItsHeight) {
  const auto& md = md::Data();
  // Two different factors, so that the constants 0.5 and 0.25 checked below show which one went
  // where.
  GatedBonusFactor() = 0.5f;
  BonusFactor() = 0.75f;
  DrawWater(0);
  // A fused multiply-add rounds once, where a separate product and subtraction would round twice.
  // The height is compared exactly, so it has to be worked out the same way here.
  const float h = std::fma(0.5f, md.kWaterHeightScale, -md.kWaterHeightOffset);
  EXPECT_EQ(WaterHeight(), h);
  const std::vector<CallRecord> begins = device().log().Of(CallId::kBeginVertices);
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_EQ(begins[0].args[0], 4u);   // triangle list
  EXPECT_EQ(begins[0].args[1], 6u);   // four corners, two triangles
  // A polygon of n corners makes n - 2 triangles: here 2 triangles, 6 vertices, and at 12 bytes
  // each 72 bytes of data.
  EXPECT_EQ(begins[0].args[2], 12u);  // x, y, z
  EXPECT_EQ(device().state().textures[0], Display().reflectionTexture);
  // The constants are a flat array of floats, four to a register, so index 4 x 12 = 48 is the
  // first component of register 12 and 52 that of register 13.
  EXPECT_EQ(device().state().pixelConstants[4 * 12], 0.25f);  // 1 - bonus
  EXPECT_EQ(device().state().pixelConstants[4 * 13], 0.5f);   // 1 - gated bonus
  // The fan: each triangle is the first corner and two neighbours, in the polygon's order.
  const WaterPolygon polygon = CutWaterPlane(Game().viewMatrix, kFov, kAspect, h);
  ASSERT_EQ(polygon.count, 4u);
  // The log recorded the address of the memory handed out for the vertices, so what the draw wrote
  // can be read back through it.
  const auto* written = reinterpret_cast<const float*>(begins[0].args[3]);
  ASSERT_NE(written, nullptr);
  // Corner 0 opens both triangles, with 1, 2 and then 2, 3 completing them. The order is checked
  // too, since it decides which way the triangles face.
  const uint32_t order[] = {0, 1, 2, 0, 2, 3};
  for (size_t v = 0; v < 6; ++v) {
    const Vector4& p = polygon.points[order[v]];
    EXPECT_EQ((Vector3{written[3 * v], written[3 * v + 1], written[3 * v + 2]}),
              (Vector3{p.x, p.y, p.z}))
        << "vertex " << v;
  }
  // Both factors are globals that outlive the test, so they go back to 0 for the tests that
  // follow.
  GatedBonusFactor() = 0.0f;
  BonusFactor() = 0.0f;
}

TEST_F(WaterSkyTest, TheReflectionPassAndTheSwitchLeaveTheWaterAlone) {
  // A marker value. The first draw is stopped by the mirrored flag while the switch is still
  // untouched, the second by the switch alone, and neither may replace the height or issue a
  // device call.
  WaterHeight() = 3.0f;
  DrawWater(1);
  Tuning().waterEnabled = 0;
  DrawWater(0);
  EXPECT_EQ(WaterHeight(), 3.0f);
  EXPECT_TRUE(device().log().Snapshot().empty());
}

TEST_F(WaterSkyTest, TheSkyFollowsTheCameraAcrossButNotUp) {
  // The scale of 4 goes on the diagonal and the camera's x and z into the last row, but the height
  // there is 0 instead of 30, so climbing doesn't lift the sky with the camera.
  const Matrix w = SkyWorldMatrix(4.0f, {12.0f, 30.0f, -40.0f});
  EXPECT_EQ(w.Row(0), (Vector3{4.0f, 0.0f, 0.0f}));
  EXPECT_EQ(w.Row(3), (Vector3{12.0f, 0.0f, -40.0f}));
  EXPECT_EQ(w.m[3][3], 1.0f);
}

TEST_F(WaterSkyTest, TheNormalPassDrawsSkyRecordsThenTheStars) {
  SceneBatchInfo sky;
  sky.kind = 0;
  sky.textureIndex = 3;  // past the table: the default texture
  sky.firstTriangle = 10;
  sky.triangleCount = 5;
  // The same record with another kind. Only one indexed draw is expected below, so this one must
  // be passed over.
  SceneBatchInfo other = sky;
  other.kind = 3;
  SceneRecord().batchInfos = {sky, other};
  // The two clocks get different values, so the constant checked below shows that it follows the
  // song time and not the loop time.
  Game().songTime = 3.5f;
  Game().loopTime = 1.25f;
  RenderSky(0);
  EXPECT_EQ(device().state().pixelConstants[4 * 33], 3.5f) << "the sky moves with the song";
  const std::vector<CallRecord> draws = device().log().Of(CallId::kDrawIndexedVertices);
  ASSERT_EQ(draws.size(), 1u);
  // Triangles become indices by a factor of 3: the first is 10 x 3 = 30 and the count 5 x 3 = 15.
  EXPECT_EQ(draws[0].args[2], 30u);
  EXPECT_EQ(draws[0].args[3], 15u);
  const std::vector<CallRecord> points = device().log().Of(CallId::kDrawVertices);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].args[0], 1u);
  EXPECT_EQ(points[0].args[2], kStarCount);
  const auto& s = device().state();
  // Device state carries over into whatever is drawn next, so these lines check what the pass
  // leaves behind once the stars are done: culling, depth writes, point sprites, blending and
  // texture slot 4.
  EXPECT_EQ(s.RenderState(gpu::RS::kCullMode), 6u);
  EXPECT_EQ(s.RenderState(gpu::RS::kZWriteEnable), 1u);
  EXPECT_EQ(s.RenderState(gpu::RS::kPointSpriteEnable), 0u);
  EXPECT_EQ(s.blendWord, 0x01010101u);
  EXPECT_EQ(s.textures[4], nullptr);
  bool defaultBound = false;
  // Searches the whole log for the default texture on slot 0, because the final state would show
  // only the last texture bound there.
  for (const CallRecord& c : device().log().Of(CallId::kSetTexture)) {
    if (c.args[0] == 0 && c.args[1] == 0xD0) defaultBound = true;
  }
  EXPECT_TRUE(defaultBound);
}

TEST_F(WaterSkyTest, TheMirroredPassDrawsNoStarsAndEndsCullingClockwise) {
  // With no sky records there is nothing to draw by index, so an empty list of point draws can be
  // put down to the mirrored flag.
  SceneRecord().batchInfos.clear();
  RenderSky(1);
  EXPECT_TRUE(device().log().Of(CallId::kDrawIndexedVertices).empty());
  EXPECT_TRUE(device().log().Of(CallId::kDrawVertices).empty());
  // Mirroring reverses the winding of triangles, so this pass ends with a different cull mode from
  // the 6 of the normal pass.
  EXPECT_EQ(device().state().RenderState(gpu::RS::kCullMode), 2u);
  EXPECT_EQ(device().state().blendWord, 0x00010001u);
}

}  // namespace
}  // namespace game
