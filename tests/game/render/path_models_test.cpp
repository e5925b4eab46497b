// The models that travel along the scene's paths, on the recording device: which copies each
// group draws and with which model, the path clock, and where a copy sits and faces.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "game/render/scene_maps.h"
#include "game/render/water.h"
#include "runtime/gpu/call_log.h"
#include "tests/game/render/render_fixture.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using gpu::CallId;

class PathModelsTest : public testing::ScenePassFixture {
 protected:
  void TearDown() override {
    Scene& s = SceneRecord();
    s.file = SceneFile{};
    s.kind7Count = s.kind8Count = s.kind9Count = 0;
    s.pathGroup0Count = s.pathGroup8Count = s.pathGroup9Count = 0;
    PathModelClock() = PathClock{};
    Game().songTime = 0.0f;
    ScenePassFixture::TearDown();
  }
  // A path of n points on the x axis, 10 apart.
  static uint32_t AddPath(uint32_t n) {
    SceneFile& f = SceneRecord().file;
    const auto first = static_cast<uint32_t>(f.pathPoints.size());
    for (uint32_t k = 0; k < n; ++k) f.pathPoints.push_back({10.0f * float(k), 0.0f, 0.0f});
    f.paths.push_back({0, Matrix::Identity(), first, n});
    return static_cast<uint32_t>(f.paths.size() - 1);
  }
  // Model records whose first triangle names them: model j of a kind starts at 100 x kind + j.
  static void AddModels(SceneObjectKind kind, uint32_t count) {
    Scene& s = SceneRecord();
    for (uint32_t j = 0; j < count; ++j) {
      SceneBatchInfo r;
      r.kind = kind;
      r.firstTriangle = 100 * kind + j;
      r.triangleCount = 1;
      s.batchInfos.push_back(r);
      const auto index = static_cast<int32_t>(s.batchInfos.size() - 1);
      if (kind == 7) s.kind7Batches[s.kind7Count++] = index;
      if (kind == 8) s.kind8Batches[s.kind8Count++] = index;
      if (kind == 9) s.kind9Batches[s.kind9Count++] = index;
    }
  }
  // The models drawn, by their first triangle.
  std::vector<uint32_t> Drawn() {
    std::vector<uint32_t> out;
    for (const gpu::CallRecord& c : device().log().Of(CallId::kDrawIndexedVertices)) {
      out.push_back(static_cast<uint32_t>(c.args[2] / 3));
    }
    return out;
  }
};

TEST_F(PathModelsTest, EachGroupDrawsItsCopiesWithTheModelsInTurn) {
  Scene& s = SceneRecord();
  struct Case {
    const char* name;
    uint32_t kind7Models, kind8Models;
    std::vector<uint32_t> kind7Paths, kind8Paths;
    std::vector<uint32_t> drawn;
  };
  const Case cases[] = {
      {"no models", 0, 0, {9, 9}, {32}, {}},
      {"no paths", 3, 2, {}, {}, {}},
      {"paths too short", 3, 2, {2}, {15}, {}},
      {"7 points carry 2 copies", 3, 0, {7}, {}, {700, 701}},
      // 21 points, 7 copies over 3 models; the next path starts again at model 0.
      {"models in turn", 3, 0, {21, 4}, {}, {700, 701, 702, 700, 701, 702, 700, 700}},
      {"16 points a copy", 0, 2, {}, {16, 48}, {800, 800, 801, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s.file = SceneFile{};
    s.batchInfos.clear();
    s.kind7Count = s.kind8Count = s.kind9Count = 0;
    AddModels(7, c.kind7Models);
    AddModels(8, c.kind8Models);
    s.pathGroup0Count = 0;
    for (uint32_t n : c.kind7Paths) s.pathGroup0[s.pathGroup0Count++] = AddPath(n);
    s.pathGroup8Count = 0;
    for (uint32_t n : c.kind8Paths) s.pathGroup8[s.pathGroup8Count++] = AddPath(n);
    device().log().Clear();
    DrawPathModels();
    EXPECT_EQ(Drawn(), c.drawn);
    // The pass goes on counter-clockwise, copies or none.
    EXPECT_EQ(device().state().RenderState(gpu::RS::kCullMode), 6u);
  }
}

TEST_F(PathModelsTest, TheClockFollowsTheSongTimeButNeverRunsBack) {
  const float times[] = {1.5f, 4.0f, 100.0f, 0.0f, 0.0f, 2.0f};
  const float expected[] = {1.5f, 4.0f, 100.0f, 100.0f, 100.0f, 102.0f};
  for (int i = 0; i < 6; ++i) {
    Game().songTime = times[i];
    DrawPathModels();
    EXPECT_EQ(PathModelClock().time, expected[i]) << i;
  }
}

TEST_F(PathModelsTest, ACopySitsBetweenItsPointsAndFacesAlongThePath) {
  // A square loop of 4 points, 10 apart; the look-ahead a quarter of a point further on.
  const std::vector<Vector3> square = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  struct Case {
    const char* name;
    int64_t base;
    int32_t whole;
    float fraction;
    int32_t aheadWhole;
    float aheadFraction;
    Vector3 position, forward;
  };
  const Case cases[] = {
      {"halfway from point 2 to 3", 0, 2, 0.5f, 2, 0.75f, {5, 0, 10}, {-1, 0, 0}},
      {"point 3 wraps to point 0", 0, 3, 0.5f, 3, 0.75f, {0, 0, 5}, {0, 0, -1}},
      {"a copy further on", 4, 1, 0.0f, 1, 0.5f, {10, 0, 0}, {0, 0, 1}},
      // A phase saturated at the top of the 32-bit range stays on the path.
      {"saturated", 0, INT32_MAX, 0.0f, INT32_MAX, 0.0f, {0, 0, 10}, {0, 0, 1}},
      {"saturated below", 0, INT32_MIN, 0.0f, INT32_MIN, 0.5f, {0, 0, 0}, {1, 0, 0}},
      // No heading: the copy faces world +z.
      {"standing still", 0, 1, 0.0f, 1, 0.0f, {10, 0, 0}, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Matrix w =
        PlacePathCopy(square.data(), 4, c.base, c.whole, c.fraction, c.aheadWhole, c.aheadFraction);
    const Vector3 p = w.Row(3);
    const Vector3 f = w.Row(2);
    EXPECT_NEAR(p.x, c.position.x, 1e-4f);
    EXPECT_NEAR(p.y, c.position.y, 1e-4f);
    EXPECT_NEAR(p.z, c.position.z, 1e-4f);
    EXPECT_NEAR(f.x, c.forward.x, 1e-4f);
    EXPECT_NEAR(f.z, c.forward.z, 1e-4f);
    // Up is world y, the side is up x forward, and the fourth column is (0, 0, 0, 1).
    EXPECT_EQ(w.Row(1).y, 1.0f);
    const Vector3 side = w.Row(0);
    EXPECT_NEAR(side.x, f.z, 1e-4f);
    EXPECT_NEAR(side.z, -f.x, 1e-4f);
    EXPECT_EQ(w.m[0][3] + w.m[1][3] + w.m[2][3], 0.0f);
    EXPECT_EQ(w.m[3][3], 1.0f);
  }
  // A copy rising straight up along its path has no heading either.
  const std::vector<Vector3> column = {{0, 0, 0}, {0, 10, 0}};
  const Matrix w = PlacePathCopy(column.data(), 2, 0, 0, 0.25f, 0, 0.5f);
  EXPECT_EQ(w.Row(2).z, 1.0f);
  EXPECT_FALSE(std::isnan(w.Row(0).x));
}

TEST_F(PathModelsTest, TheSecondGroupRidesOnTheWater) {
  Scene& s = SceneRecord();
  WaterHeight() = 7.0f;
  // The last copy's world columns stay in c4-c7; c5.w is its height.
  struct Case {
    SceneObjectKind kind;
    float height;
  };
  for (const Case c : {Case{8, 7.0f + md::Data().kPathRaisedHeight}, Case{9, 0.0f}}) {
    SCOPED_TRACE(c.kind);
    s.file = SceneFile{};
    s.batchInfos.clear();
    s.kind8Count = s.kind9Count = 0;
    s.pathGroup8Count = s.pathGroup9Count = 0;
    AddModels(c.kind, 1);
    if (c.kind == 8) s.pathGroup8[s.pathGroup8Count++] = AddPath(16);
    if (c.kind == 9) s.pathGroup9[s.pathGroup9Count++] = AddPath(16);
    DrawPathModels();
    ASSERT_EQ(device().log().Of(CallId::kDrawIndexedVertices).size(), 1u);
    device().log().Clear();
    const float* world = &device().state().vertexConstants[4 * 4];
    EXPECT_EQ(world[4 + 3], c.height);
    EXPECT_EQ(world[12 + 0] + world[12 + 1] + world[12 + 2], 0.0f);  // c7 = (0, 0, 0, 1)
    EXPECT_EQ(world[12 + 3], 1.0f);
  }
}

}  // namespace
}  // namespace game
