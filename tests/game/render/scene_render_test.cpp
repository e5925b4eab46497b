// The scene's two passes: culling, the depth sort, the per-kind states, the ground, the water
// and sky that follow, the stencil marks, and the frustum, depth-key and bonus-range rules.
#include "game/render/scene_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/flow/tuning_block.h"
#include "game/render/render_init.h"
#include "game/render/scene.h"
#include "game/render/scene_animation.h"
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
using gpu::RS;

// Every ordered comparison with a NaN is false, so the cases using it show which way a test falls
// when no comparison can succeed.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A camera at the origin looking down +z with the game's projection.
Matrix Projection() {
  // Row vectors multiply from the left, so m[2][3] copies view z into clip w and m[3][2] shifts
  // clip z. Clip z is 1.0001 * z - 1.0001: it is 0 at z = 1, the near plane, and equals w at about
  // z = 10001, the far plane. The half-height of the view is tan(0.4), about 0.42 per unit of
  // depth, and the half-width about 0.75.
  Matrix p;
  const float ys = 1.0f / std::tan(0.4f);
  p.m[0][0] = ys / (16.0f / 9.0f);
  p.m[1][1] = ys;
  p.m[2][2] = 1.0001f;
  p.m[2][3] = 1.0f;
  p.m[3][2] = -1.0001f;
  return p;
}

// The box is two units wide on each axis and centred on (x, 0, z). `firstTriangle` doubles as the
// record's identity, since the helpers below recover it from the logged draw.
SceneBatchInfo Record(SceneObjectKind kind, float x, float z, uint32_t firstTriangle) {
  SceneBatchInfo r;
  r.kind = kind;
  r.min = {x - 1.0f, -1.0f, z - 1.0f, 1.0f};
  r.max = {x + 1.0f, 1.0f, z + 1.0f, 1.0f};
  r.textureIndex = 0;
  r.firstTriangle = firstTriangle;
  r.triangleCount = 2;
  return r;
}

class ScenePassTest : public testing::ScenePassFixture {
 protected:
  void SetUp() override {
    ScenePassFixture::SetUp();
    GameInstance& g = Game();
    // With an identity view for both the main and the reflection pass, a record's box coordinates
    // are already view coordinates, so its z is its depth in either pass.
    g.viewMatrix = Matrix::Identity();
    g.reflectionViewMatrix = Matrix::Identity();
    g.projectionMatrix = Projection();
    SceneTextureTable().hasTable = true;
    // One entry only, so texture index 0 is the sole valid one. The pointer is a made-up value
    // that the tests recognise again in the logged calls.
    SceneTextureTable().table = {Fake<gpu::D3DTexture>(0x10)};
    device().log().Clear();
  }

  // What the pass drew and switched, in order: "draw <first triangle>", "blend <word>",
  // "slot <name>", "alpha <0|1>", "cull <mode>", "ref <stencil reference>".
  std::vector<std::string> Trace() {
    // Walks the whole log rather than one kind of call, because the tests compare the order of
    // draws against state changes. The draw's start argument counts indices, hence the division by
    // 3.
    std::vector<std::string> out;
    const auto& slots = ShaderSlots();
    for (const CallRecord& c : device().log().Snapshot()) {
      if (c.id == CallId::kDrawIndexedVertices) {
        out.push_back("draw " + std::to_string(c.args[2] / 3));
      }
      if (c.id == CallId::kSetBlendState) out.push_back("blend " + std::to_string(c.args[1]));
      if (c.id == CallId::kSetPixelShader) {
        // The log holds the shader's address, so it is matched back to a slot number. A pixel
        // shader outside these seven slots adds nothing to the trace.
        for (uint32_t s : {SHADER_SCENE, SHADER_WATER, SHADER_SCENE_LIGHTS, SHADER_SCENE_SHADOWED,
                           SHADER_SKY, SHADER_STARS, SHADER_SPECULAR}) {
          if (c.args[0] == reinterpret_cast<uint64_t>(slots[s].pixelShader)) {
            out.push_back("slot " + std::to_string(s));
            break;
          }
        }
      }
      if (c.id == CallId::kSetRenderState) {
        const auto state = static_cast<RS>(c.state);
        const std::string v = std::to_string(c.args[0]);
        if (state == RS::kAlphaTestEnable) out.push_back("alpha " + v);
        if (state == RS::kCullMode) out.push_back("cull " + v);
        if (state == RS::kStencilRef) out.push_back("ref " + v);
      }
    }
    return out;
  }
  std::vector<uint32_t> Draws() {
    std::vector<uint32_t> out;
    for (const CallRecord& c : device().log().Of(CallId::kDrawIndexedVertices)) {
      out.push_back(static_cast<uint32_t>(c.args[2] / 3));
    }
    return out;
  }
  std::vector<uint64_t> TexturesAtDraws() {
    std::vector<uint64_t> out;
    // Follows the texture on sampler 0 through the log and notes it at each draw. A draw that
    // relies on an earlier binding therefore reports that texture again, and 0 means nothing was
    // bound since the log was cleared.
    uint64_t bound = 0;
    for (const CallRecord& c : device().log().Snapshot()) {
      if (c.id == CallId::kSetTexture && c.args[0] == 0) bound = c.args[1];
      if (c.id == CallId::kDrawIndexedVertices) out.push_back(bound);
    }
    return out;
  }
};

TEST_F(ScenePassTest, EachPassDrawsItsKindsSortedThenTheGroundThenTheSky) {
  auto& records = SceneRecord().batchInfos;
  // First triangle 10 x kind + 1; one record of every kind at one depth.
  for (uint32_t kind = 0; kind <= 9; ++kind)
    records.push_back(Record(kind, 0.0f, 20.0f, 10 * kind + 1));
  RenderScene(1);
  // Kind k has triangle 10k + 1, so pass 1 drew kinds 0, 3, 4, 6 and then 1: the sky comes first
  // here and last in pass 0. Pass 0 adds kinds 2 and 5. Kinds 7, 8 and 9 are drawn as batches in
  // neither.
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{1, 31, 41, 61, 11}));
  device().log().Clear();
  RenderScene(0);
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{21, 31, 41, 51, 61, 11, 1}));
}

TEST_F(ScenePassTest, VisibleBatchesSortByDepthAndEqualKeysKeepTableOrder) {
  auto& records = SceneRecord().batchInfos;
  records = {Record(3, 0.0f, 80.0f, 1), Record(3, 0.0f, 20.0f, 2), Record(3, 0.0f, 80.0f, 3),
             Record(3, 0.0f, 40.0f, 4),
             // Behind the camera, far to the left, beyond the far plane: culled.
             Record(3, 0.0f, -30.0f, 5), Record(3, -500.0f, 20.0f, 6), Record(3, 0.0f, 20000.0f, 7),
             // Straddling the left plane: drawn.
             Record(3, -12.0f, 20.0f, 8)};
  RenderScene(0);
  // Nearest first: records 2 and 8 share depth 20, 4 is at 40, and 1 and 3 share 80. Both pairs
  // come out in table order, which an unstable sort would not guarantee.
  EXPECT_EQ(Draws(), (std::vector<uint32_t>{2, 8, 4, 1, 3}));
}

TEST_F(ScenePassTest, KindsSwitchTheirStatesOnlyWhenTheKindChanges) {
  auto& records = SceneRecord().batchInfos;
  // The depths rise by one unit so that the sort keeps this order and the two kind 3 records stay
  // adjacent.
  records = {Record(3, 0.0f, 20.0f, 1), Record(3, 0.0f, 21.0f, 2), Record(6, 0.0f, 22.0f, 3),
             Record(4, 0.0f, 23.0f, 4), Record(1, 0.0f, 24.0f, 5)};
  RenderScene(0);
  const std::vector<std::string> trace = Trace();
  const auto first = std::find(trace.begin(), trace.end(), "draw 1");
  ASSERT_NE(first, trace.end());
  // The slice starts at the first draw, leaving out the states set before it, and stops where the
  // water's stencil reference is set.
  const std::vector<std::string> batches(first, std::find(first, trace.end(), "ref 255"));
  const std::vector<std::string> expected = {
      "draw 1", "draw 2",
      // A lit tower: alpha test, no culling, colour kept with alpha cleared.
      "alpha 1", "cull 0", "blend 1", "slot 16", "draw 3", "alpha 0", "cull 6", "blend 65537",
      "slot 0", "draw 4",
      // The ground: its own shader, the blend left as it was.
      "alpha 0", "cull 6", "slot 1", "draw 5", "alpha 0", "cull 6",
      // The path models' set-up (no path, so no copy), and their closing cull mode.
      "alpha 0", "blend 65537", "slot 1", "alpha 0", "cull 6", "cull 6"};
  EXPECT_EQ(batches, expected);
}

TEST_F(ScenePassTest, TheGroundKeepsTheBlendOfALitLastBatch) {
  auto& records = SceneRecord().batchInfos;
  records = {Record(5, 0.0f, 20.0f, 1), Record(1, 0.0f, 20.0f, 2)};
  RenderScene(0);
  uint64_t blend = 0;
  for (const CallRecord& c : device().log().Snapshot()) {
    if (c.id == CallId::kSetBlendState) blend = c.args[1];
    // Index 6 is triangle 2, the ground's draw. Stopping there matters because the path models'
    // set-up afterwards sets the blend again, which would hide the value the ground was drawn
    // with.
    if (c.id == CallId::kDrawIndexedVertices && c.args[2] == 6) break;
  }
  EXPECT_EQ(blend, 1u);
}

TEST_F(ScenePassTest, TheStencilMarksGeometryAndSkyZeroAndTheWater255) {
  SceneRecord().batchInfos = {Record(3, 0.0f, 20.0f, 1)};
  RenderScene(0);
  std::vector<std::string> marks;
  for (const std::string& t : Trace()) {
    if (t.rfind("ref", 0) == 0 || t.rfind("draw", 0) == 0 || t == "slot 6" || t == "slot 9") {
      marks.push_back(t);
    }
  }
  // Slot 6 falls between reference 255 and the return to 0, slot 9 after it, so only the former is
  // marked 255.
  EXPECT_EQ(marks,
            (std::vector<std::string>{"ref 0", "draw 1", "ref 255", "slot 6", "ref 0", "slot 9"}));
  EXPECT_EQ(device().state().RenderState(RS::kStencilEnable), 0u);
  EXPECT_EQ(device().state().RenderState(RS::kStencilPass), 2u);
  EXPECT_EQ(device().state().RenderState(RS::kCullMode), 6u);
}

TEST_F(ScenePassTest, AMissingOrOutOfRangeTextureOrWireframeDrawsTheDefault) {
  SceneTextureTable().table = {Fake<gpu::D3DTexture>(0x10), nullptr};
  auto& records = SceneRecord().batchInfos;
  // Against a table of two, index 0 is valid, index 1 finds a null entry and index 9 lies past the
  // end. The last two both fall back to the default texture, 0xD0.
  records = {Record(3, 0.0f, 20.0f, 1), Record(3, 0.0f, 30.0f, 2), Record(3, 0.0f, 40.0f, 3)};
  records[1].textureIndex = 1;
  records[2].textureIndex = 9;
  RenderScene(0);
  EXPECT_EQ(TexturesAtDraws(), (std::vector<uint64_t>{0x10, 0xD0, 0xD0}));
  device().log().Clear();
  FrameConfig().debugWireframe = 1;
  RenderScene(0);
  EXPECT_EQ(TexturesAtDraws(), (std::vector<uint64_t>{0xD0, 0xD0, 0xD0}));
}

TEST_F(ScenePassTest, ThePassConstantsReachTheirRegisters) {
  SceneLightingRecord().fogFar = 400.0f;
  FogNear() = 0.0f;
  FireworkRadius() = 3.0f;
  BonusFactor() = 0.25f;
  WaterHeight() = -7.0f;
  RenderScene(1);
  const auto& c = device().state().pixelConstants;
  // The constants are a flat float array with four floats to a register, so 4 * 11 is the x of
  // register 11 and 4 * 17 + 2 the z of register 17.
  EXPECT_EQ(c[4 * 11], 0.25f);
  EXPECT_EQ(c[4 * 13], 1.0f / 400.0f);
  EXPECT_EQ(c[4 * 17 + 2], 3.0f);
  EXPECT_EQ(c[4 * 33], -7.0f);  // the reflection pass uses the previous frame's height
  EXPECT_EQ(c[4 * 32], md::Data().kMinMaxLow);
  FireworkRadius() = 0.0f;
  BonusFactor() = 0.0f;
}

TEST(SceneMinMax, LeavesOutTheHalfOfAPlayerWhoseMeterAloneIsFrozen) {
  md::LoadSynthetic();
  const float a = md::Data().kMinMaxLow;
  struct Case {
    int32_t variant;
    uint8_t frozen0, frozen1;
    std::array<float, 4> minMax;
  };
  // Freezing player 0 alone zeroes the second component, and freezing player 1 alone zeroes the
  // first. With variant -1 the frozen flag has no effect, and with both meters frozen the two
  // halves stay.
  const Case cases[] = {{-1, 1, 0, {a, 1, 0, 0}},
                        {0, 0, 0, {a, 1, 0, 0}},
                        {0, 1, 0, {a, 0, 0, 0}},
                        {0, 0, 1, {0, 1, 0, 0}},
                        {1, 1, 1, {a, 1, 0, 0}}};
  for (const Case& c : cases) {
    Session().twoPlayerVariant = c.variant;
    Session().players[0].meterFrozen = c.frozen0;
    Session().players[1].meterFrozen = c.frozen1;
    EXPECT_EQ(SceneMinMax(), c.minMax) << c.variant << int{c.frozen0} << int{c.frozen1};
  }
  // The session is shared by the whole process, so the flags are cleared for whichever test runs
  // next.
  Session().players[0].meterFrozen = Session().players[1].meterFrozen = 0;
}

TEST(FrustumPlanes, ABoxIsOutsideOnlyWhenWhollyBeyondOnePlane) {
  FrustumPlanes planes;
  BuildFrustumPlanes(&planes, MatrixMultiply(Matrix::Identity(), Projection()));
  for (int i = 0; i < 6; ++i) {
    const Vector4& p = planes.planes[size_t(i)];
    EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-5f) << i;
    // The array has twelve entries: six planes with unit normals, then six companions whose x is
    // zero or less.
    EXPECT_LE(planes.planes[size_t(6 + i)].x, 0.0f);
  }
  struct Case {
    Vector4 centre, half;
    uint32_t outside;
  };
  // The third box spans z from -0.5 to 1.5 across the near plane at 1, so it is kept. The NaN
  // centre has the same z as the rejected second box, yet counts as not outside: an unusable box
  // is drawn rather than lost.
  const Case cases[] = {{{0, 0, 10, 1}, {1, 1, 1, 0}, 0},    {{0, 0, -10, 1}, {1, 1, 1, 0}, 1},
                        {{0, 0, 0.5f, 1}, {1, 1, 1, 0}, 0},  // straddles the near plane
                        {{-100, 0, 10, 1}, {1, 1, 1, 0}, 1}, {{0, 100, 10, 1}, {1, 1, 1, 0}, 1},
                        {{0, 0, 20000, 1}, {1, 1, 1, 0}, 1}, {{kNaN, 0, -10, 1}, {1, 1, 1, 0}, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsBoxOutsideFrustum(planes, c.centre, c.half), c.outside)
        << c.centre.x << " " << c.centre.y << " " << c.centre.z;
  }
  // A zero matrix yields normals of length 0. The planes must stay zero, where an unguarded
  // division by that length would give NaN.
  FrustumPlanes zero;
  BuildFrustumPlanes(&zero, Matrix{});
  EXPECT_EQ(zero.planes[0], (Vector4{}));
}

TEST(DepthKey, OrdersByClipDepthAndWrapsNegativeValues) {
  md::LoadSynthetic();
  const auto& md = md::Data();
  EXPECT_LT(DepthKey(1.0f), DepthKey(100.0f));
  EXPECT_LT(DepthKey(100.0f), DepthKey(9000.0f));
  // Far enough in front of the camera that t goes negative: a huge unsigned key.
  const float behind = -1.0f / md.kDepthKeyScale;
  EXPECT_GT(DepthKey(behind), 0x80000000u);
  EXPECT_EQ(DepthKey(kNaN), 0u);
  EXPECT_EQ(DepthKey(std::numeric_limits<float>::infinity()), 0xFFFFFFFFu);
  // The expected key repeats the fused multiply-add, which rounds once. A separate multiply and
  // add could round differently and change the integer being compared exactly.
  const float t = std::fma(10.0f, md.kDepthKeyScale, md.kMidpoint);
  EXPECT_EQ(DepthKey(10.0f), static_cast<uint32_t>(t * md.kDepthKeyRange));
}

}  // namespace
}  // namespace game
