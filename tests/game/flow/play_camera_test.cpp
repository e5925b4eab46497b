// The play camera, the rumble and the view pool, against values worked out by hand from the
// synthetic module's constants: a beat scale of 1/60 (tempo 120 gives two beats a second), a
// pulse slope of 2.0 with its knee at 0.5, a zoom weight of 0.92 and a zoom gain of 4.0, the
// rumble ramp 0.22 to 0.78, gain 0.7, exponent 1.75 and mix 0.65, an impulse decay of 0.93 less
// 0.012, a low-meter threshold of 0.28 of a 120 meter, a mirror scale of -1.0, a projection
// shift of 0.04 and depth terms of 1.0001 and -1.0001.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/flow/song_play.h"
#include "game/flow/startup_resources.h"
#include "game/gameplay/chart_tuning.h"
#include "game/render/water.h"
#include "tests/game/flow/song_play_fixture.h"
#include "tests/game/foundation/matrix_rows.h"

namespace game {
namespace {

using testing::Rows;

void ExpectMatrixNear(const Matrix& actual, const Matrix& expected) {
  testing::ExpectNear(actual, expected, 1e-5f);
}

class PlayCameraTest : public testing::SongPlayTest {
 protected:
  void SetUp() override {
    SongPlayTest::SetUp();
    CurrentChartTuning().tempo = 120.0f;
    Session().playState = kPlayStatePlaying;
    Session().musicPauseReason = 0;
    Session().players[0].meter = 60.0f;
    Session().players[1].meter = 60.0f;
    // The eye 10 units in front of the look-at point, no tilt from the previous frame.
    neighbours_.trackPoints = {Vector3{0.0f, 0.0f, -10.0f}, Vector3{0.0f, 0.0f, 0.0f}};
    InitDefaultCamera(&Game().viewRecords[0]);
    InitDefaultCamera(&Game().viewRecords[1]);
    Game().viewRecords[0].fov = 0.0f;
    Game().viewRecords[0].aspect = 1.0f;
    DisplayHeight() = 720;
  }
  ~PlayCameraTest() override { CurrentChartTuning() = ChartTuning{}; }
};

// At tempo 120 a beat lasts 0.5 s: the pulse is 1.0 on the beat, 0.5 a quarter of the way,
// 0.0 half-way and 0.5 three quarters of the way.
TEST_F(PlayCameraTest, TheBeatPulseFallsAndRisesOverEachBeat) {
  const struct {
    float time;
    float pulse;
  } cases[] = {{0.0f, 1.0f},   {0.125f, 0.5f}, {0.25f, 0.0f},
               {0.375f, 0.5f}, {1.5f, 1.0f},   {10.625f, 0.5f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(BeatPulse(120.0f, c.time), c.pulse) << c.time;
  }
  // No chart tempo: the pulse stands on the beat instead of turning into a NaN.
  EXPECT_EQ(BeatPulse(0.0f, 3.3f), 1.0f);
  EXPECT_EQ(BeatPulse(std::nanf(""), 3.3f), 1.0f);
}

// One frozen player: the zoom target follows the pulse (4.0 x pulse), the zoom lags it by the
// smoothing weight, the field of view narrows so the look-at point keeps its size, and the eye
// pulls back along its axis by the zoom.
TEST_F(PlayCameraTest, TheBeatPullsTheCameraBackWithTheFieldOfViewCompensating) {
  const struct {
    float time;
    float zoomTarget;
  } cases[] = {{0.0f, 4.0f}, {0.125f, 2.0f}, {0.25f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    SetUp();
    GameInstance& g = Game();
    Session().players[0].meterFrozen = 1;
    g.loopTime = c.time;
    g.zoom = 1.0f;
    UpdatePlayCamera(g, 0);
    EXPECT_FLOAT_EQ(g.zoomTarget, c.zoomTarget);
    const float zoom = 0.08f * c.zoomTarget + 0.92f * 1.0f;
    EXPECT_NEAR(g.zoom, zoom, 1e-6f);
    const float fov = static_cast<float>(std::atan(std::tan(0.7) * 10.0 / (zoom + 10.0)));
    EXPECT_NEAR(g.viewRecords[0].fov, fov, 1e-6f);
    EXPECT_NEAR(g.viewRecords[0].world.m[3][2], -10.0f - zoom, 1e-5f);
    EXPECT_NEAR(g.pixelScale, 1.1f * (0.00138888892f * 720.0f) * (8.0f / 10.0f), 1e-6f);
  }
}

// With two players the beat never sets the zoom target; a pause holds the zoom.
TEST_F(PlayCameraTest, TwoPlayersOrAPauseLeaveTheZoomAlone) {
  GameInstance& g = Game();
  Session().playerCount = 2;
  Session().options[1] = 1;
  Session().players[0].meterFrozen = 1;
  g.zoomTarget = 3.0f;
  UpdatePlayCamera(g, 0);
  EXPECT_EQ(g.zoomTarget, 3.0f);

  SetUp();
  Session().musicPauseReason = 1;
  g.zoom = 2.0f;
  g.zoomTarget = 0.0f;
  UpdatePlayCamera(g, 0);
  EXPECT_EQ(g.zoom, 2.0f);
  EXPECT_THAT(neighbours_.calls(), ::testing::Contains("EvaluateCameraTrack 0 0 0"));
}

// The two wanted motor levels: the beat rumble of a frozen player, the judgement's impulse, and
// the low-meter warning as a floor for the first motor.
TEST_F(PlayCameraTest, TheMotorsMixTheBeatTheImpulseAndTheLowMeterWarning) {
  const struct {
    const char* name;
    uint8_t frozen;
    float meter;
    float impulse;
    int32_t variant;
    int32_t pause;
    float first;
    float second;
    float impulseAfter;
  } cases[] = {
      {"quiet", 0, 60.0f, 0.0f, 0, 0, 0.0f, 0.0f, 0.0f},
      // On the beat the ramped pulse is 1.0: beat = 0.7.
      {"frozen on the beat", 1, 60.0f, 0.0f, 0, 0, 0.35f * 0.7f, 0.65f * 0.7f, 0.0f},
      {"impulse", 0, 60.0f, 0.5f, 0, 0, 0.65f * 0.5f, 0.35f * 0.5f, 0.5f * 0.93f - 0.012f},
      {"impulse runs out", 0, 60.0f, 0.01f, 0, 0, 0.65f * 0.01f, 0.35f * 0.01f, 0.0f},
      // meter 0: fraction 0, warning 1.0.
      {"empty meter", 0, 0.0f, 0.0f, 0, 0, 1.0f, 0.0f, 0.0f},
      // meter 12: fraction 0.1, warning 1 - 0.1 / 0.28.
      {"low meter", 0, 12.0f, 0.0f, 0, 0, 1.0f - 0.1f / 0.28f, 0.0f, 0.0f},
      {"survival never warns", 0, 0.0f, 0.0f, 3, 0, 0.0f, 0.0f, 0.0f},
      {"pitch toggle never warns", 0, 0.0f, 0.0f, 2, 0, 0.0f, 0.0f, 0.0f},
      {"paused", 1, 0.0f, 0.0f, 0, 1, 0.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    GameInstance& g = Game();
    Session().players[0].meterFrozen = c.frozen;
    Session().players[0].meter = c.meter;
    Session().onePlayerVariant = c.variant;
    Session().musicPauseReason = c.pause;
    Session().options[0] = 2;
    g.rumbleImpulse[0] = c.impulse;
    g.loopTime = 0.0f;
    UpdatePlayCamera(g, 0);
    EXPECT_NEAR(g.pads[2].current.leftMotorSpeed, c.first, 1e-6f);
    EXPECT_NEAR(g.pads[2].current.rightMotorSpeed, c.second, 1e-6f);
    EXPECT_NEAR(g.rumbleImpulse[0], c.impulseAfter, 1e-7f);
    EXPECT_EQ(g.pads[0].current.leftMotorSpeed, 0.0f);
  }
}

// The second player's beat maps the first player's ramped pulse again: at a quarter beat the
// pulse 0.5 ramps to 0.5 for the first and to 0.5 again (0.28 / 0.56) for the second.
TEST_F(PlayCameraTest, ASecondPlayerRampsThePulseAgain) {
  GameInstance& g = Game();
  Session().playerCount = 2;
  Session().options[0] = 0;
  Session().options[1] = 1;
  Session().players[0].meterFrozen = 1;
  Session().players[1].meterFrozen = 1;
  g.loopTime = 0.1f;  // phase 0.2: pulse 0.6, ramped (0.6 - 0.22) / 0.56
  UpdatePlayCamera(g, 0);
  const float first = (0.6f - 0.22f) / 0.56f;
  const float second = (first - 0.22f) / 0.56f;
  EXPECT_NEAR(g.pads[0].current.rightMotorSpeed,
              0.65f * static_cast<float>(std::pow(first, 1.75)) * 0.7f, 1e-5f);
  EXPECT_NEAR(g.pads[1].current.rightMotorSpeed,
              0.65f * static_cast<float>(std::pow(second, 1.75)) * 0.7f, 1e-5f);
}

// A player without a controller port gets no rumble, and no other pad gets its levels.
TEST_F(PlayCameraTest, APlayerWithoutAPortRumblesNothing) {
  GameInstance& g = Game();
  Session().options[0] = kNoPad;
  Session().players[0].meter = 0.0f;
  g.rumbleImpulse[0] = 0.5f;
  UpdatePlayCamera(g, 0);
  for (const PadState& pad : g.pads) EXPECT_EQ(pad.current.leftMotorSpeed, 0.0f);
  EXPECT_NEAR(g.rumbleImpulse[0], 0.5f * 0.93f - 0.012f, 1e-7f);
}

TEST_F(PlayCameraTest, TheViewProjectionIsTheRefreshedViewTimesTheRefreshedProjection) {
  GameInstance& g = Game();
  UpdatePlayCamera(g, 0);
  EXPECT_EQ(g.viewMatrix, g.viewRecords[0].view);
  EXPECT_EQ(g.viewProjectionMatrix, MatrixMultiply(g.viewMatrix, g.projectionMatrix));
}

// Empty or coinciding tracks, or a track gone NaN, give no distance to look along: the camera,
// the pixel scale and the products keep the last finite values instead of turning NaN.
TEST_F(PlayCameraTest, TracksWithoutADistanceKeepTheLastFiniteCamera) {
  const float nan = std::nanf("");
  const std::array<Vector3, 2> degenerate[] = {
      {Vector3{0.0f, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, 0.0f}},
      {Vector3{3.0f, 2.0f, 1.0f}, Vector3{3.0f, 2.0f, 1.0f}},
      {Vector3{nan, 0.0f, 0.0f}, Vector3{0.0f, 0.0f, 0.0f}},
  };
  for (const auto& points : degenerate) {
    SCOPED_TRACE(points[0].x);
    SetUp();
    GameInstance& g = Game();
    UpdatePlayCamera(g, 0);
    const Camera before = g.viewRecords[0];
    const float pixelScale = g.pixelScale;
    const Matrix viewProjection = g.viewProjectionMatrix;
    neighbours_.trackPoints = points;
    for (int frame = 0; frame < 3; ++frame) UpdatePlayCamera(g, 0);
    EXPECT_EQ(g.viewRecords[0].fov, before.fov);
    EXPECT_EQ(g.viewRecords[0].world, before.world);
    EXPECT_EQ(g.pixelScale, pixelScale);
    EXPECT_EQ(g.viewProjectionMatrix, viewProjection);
  }
}

class ViewPoolTest : public testing::SongPlayTest {
 protected:
  void SetUp() override {
    SongPlayTest::SetUp();
    GameInstance& g = Game();
    Camera& record = g.viewRecords[0];
    record.world = Matrix::Identity();
    record.view = Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}});
    record.fov = 1.57079637f;  // a quarter turn: the half angle's cotangent is 1.0
    record.aspect = 2.0f;
    g.baseWorldMatrix = Matrix::Identity();
    g.targetWorldMatrix = Matrix::Identity();
    g.targetWorldMatrix.m[3][3] = 0.5f;
    g.projectionMatrix = Rows({{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    WaterHeight() = 2.0f;
  }
  ~ViewPoolTest() override { WaterHeight() = md::Data().reflectionHeight; }
};

// The block from the record, with the products taken with the previous call's projection and
// the projection rebuilt last.
TEST_F(ViewPoolTest, TheViewBlockFollowsTheCurrentRecord) {
  GameInstance& g = Game();
  UpdateViewPool(g, Vector3{5.0f, 6.0f, 7.0f});
  EXPECT_EQ(g.cameraWorldMatrix, Matrix::Identity());
  EXPECT_EQ(g.viewMatrix, g.viewRecords[0].view);
  // Mirror (1, 0, 0, 0), (0, -1, 0, 0), (0, 0, 1, 0), (0, 2, 0, 1) times the view.
  ExpectMatrixNear(g.reflectionViewMatrix,
                   Rows({{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {1, 4, 3, 1}}));
  // Transposes: column j of the product is row j here.
  ExpectMatrixNear(g.baseWvpTransposed,
                   Rows({{2, 0, 0, 2}, {0, 2, 0, 4}, {0, 0, 2, 6}, {0, 0, 0, 1}}));
  ExpectMatrixNear(g.reflectionWvpTransposed,
                   Rows({{2, 0, 0, 2}, {0, -2, 0, 8}, {0, 0, 2, 6}, {0, 0, 0, 1}}));
  // The target's translation with the start-up fourth element kept: (5, 6, 7, 0.5) x view is
  // (5.5, 7, 8.5, 0.5), times the old projection (11, 14, 17, 0.5).
  EXPECT_EQ(g.targetWorldMatrix.Row(3), (Vector3{5.0f, 6.0f, 7.0f}));
  EXPECT_EQ(g.targetWorldMatrix.m[3][3], 0.5f);
  ExpectMatrixNear(g.targetWvpTransposed,
                   Rows({{2, 0, 0, 11}, {0, 2, 0, 14}, {0, 0, 2, 17}, {0, 0, 0, 0.5f}}));
  ExpectMatrixNear(
      g.projectionMatrix,
      Rows({{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0.04f, 1.0001f, 1}, {0, 0, -1.0001f, 0}}));
}

// A mirror at height 0.0 is the view itself only with a scale of 1.0; with the module's -1.0 it
// flips the y axis. The products take a changed field of view one call later.
TEST_F(ViewPoolTest, AChangedFieldOfViewReachesTheProductsOneCallLater) {
  GameInstance& g = Game();
  UpdateViewPool(g, Vector3{});
  const Matrix firstBase = g.baseWvpTransposed;
  g.viewRecords[0].aspect = 1.0f;
  UpdateViewPool(g, Vector3{});
  EXPECT_NEAR(g.projectionMatrix.m[0][0], 1.0f, 1e-6f);
  EXPECT_NEAR(g.baseWvpTransposed.m[0][0], 0.5f, 1e-6f);  // the first call's projection
  EXPECT_NE(g.baseWvpTransposed, firstBase);
  UpdateViewPool(g, Vector3{});
  EXPECT_NEAR(g.baseWvpTransposed.m[0][0], 1.0f, 1e-6f);
}

// The projection scale is the cosine over the sine of the game's own series: with every sine
// coefficient doubled the cotangent halves, at start-up and in the per-frame rebuild alike. The
// run time's sine would leave both at 1.0.
TEST_F(ViewPoolTest, TheProjectionTakesTheModulesSineSeries) {
  auto& md = const_cast<md::ModuleData&>(md::Data());
  for (float& c : md.kSineCoefficients) c *= 2.0f;
  GameInstance& g = Game();
  UpdateViewPool(g, Vector3{});
  EXPECT_NEAR(g.projectionMatrix.m[1][1], 0.5f, 1e-6f);

  auto started = std::make_unique<GameInstance>();
  GameStartup(started.get());
  const float half = md.kGameFov * md.kHalfFactor;
  EXPECT_NEAR(started->projectionMatrix.m[1][1], std::cos(half) / (2.0f * std::sin(half)), 1e-5f);
}

TEST_F(ViewPoolTest, TheSecondRecordServesWhenItIsCurrent) {
  GameInstance& g = Game();
  g.viewRecords[1].view = Rows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  g.viewRecords[1].fov = 1.57079637f;
  g.viewRecords[1].aspect = 4.0f;
  g.currentViewIndex = 1;
  UpdateViewPool(g, Vector3{});
  EXPECT_EQ(g.viewMatrix, g.viewRecords[1].view);
  EXPECT_NEAR(g.projectionMatrix.m[0][0], 0.25f, 1e-6f);
  g.currentViewIndex = 0;
}

}  // namespace
}  // namespace game
