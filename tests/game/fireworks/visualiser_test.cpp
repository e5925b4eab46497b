/*
 * Tests the visualiser's camera, its reading of the spectrum and the launchers that turn loud
 * bands into fireworks. The fixture swaps in neighbours with a fixed frame time and services that
 * script the random numbers and record launches, so no effect is built and results can be
 * predicted. Some tests run whole frames through VisualiserUpdate; others call the volley or
 * special launcher directly with chosen bins or levels. The last one runs a spectrum writer on a
 * second thread while frames are played.
 */
#include "game/fireworks/visualiser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <thread>
#include <vector>

#include "game/fireworks/effect_builders.h"
#include "game/fireworks/keyframe_tracks.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/spectrum_analysis.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/module_data.h"
#include "game/online/song_catalogue.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using ::testing::ElementsAre;

// The Visualiser's neighbours: a fixed frame time, nothing else done.
class QuietNeighbours final : public FlowNeighbours {
 public:
  // Advances both clocks by the same dt and returns it as the frame time; a test changes dt to
  // make a long frame.
  float UpdateMusicClock(GameInstance& game) override {
    game.loopTime = game.loopTime + dt;
    game.songTime = game.songTime + dt;
    return dt;
  }
  void ResetPlayerScoring(SessionSettings&) override {}
  void ResetPlayTimeline(PlayTimeline&) override {}
  uint32_t RingBufferPush(RingBuffer&, uint32_t, const void*, uint32_t) override { return 0; }
  void UpdateLoopVoices(LoopVoiceSet&, float) override {}
  void AdvanceShaderTime(float) override {}
  float dt = 1.0f / 60.0f;
};

struct Launch {
  int32_t kind;
  int32_t colourIndex;
  Vector3 position;
  float scale;
  float strength;
};

// Scripted random numbers and recorded launches.
class RecordingServices final : public VisualiserServices {
 public:
  // Takes the scripted numbers first, then counts up from 0, wrapping after 32767, so an
  // unscripted test still gets the same sequence on each run.
  int32_t Rand() override {
    if (script.empty()) return next++ % 32768;
    const int32_t value = script.front();
    script.pop_front();
    return value;
  }
  void SpawnEffect(PointSprite& launch, int32_t kind, int32_t colourIndex, int32_t, float scale,
                   float strength) override {
    launches.push_back({kind, colourIndex, launch.position, scale, strength});
  }
  // Reuses the launch record for specials: scale carries the stage's lifetime and strength the
  // number of points in the picture.
  void BuildEffectKind18(const Vector3& position, const Vector3&, uint32_t colourIndex,
                         const FireworkPresetTier& stage, const PictureRecord& picture) override {
    specials.push_back({18, static_cast<int32_t>(colourIndex), position, stage.lifetime,
                        static_cast<float>(picture.points.count)});
    specialTrailFlags.push_back(stage.trailFlags);
  }
  ParameterTable* PickRandomCatalogueEntry(GameInstance&) override { return entry; }

  std::deque<int32_t> script;
  int32_t next = 0;
  std::vector<Launch> launches;
  std::vector<Launch> specials;
  std::vector<uint32_t> specialTrailFlags;
  ParameterTable* entry = nullptr;
};

class VisualiserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    SetNeighbours(&neighbours_);
    SetVisualiserServices(&services_);
    VolleyFrameCount() = 0;
    // One short of what a special needs, since the count has to exceed 360.
    FramesSinceSpecial() = 360;
    GameInstance& g = Game();
    GameStartup(&g);  // the cameras' up vectors, the pads, the spectrum arrays
    g.pads = {};
    g.tracks[3] = KeyframeTrack{};
    g.currentViewIndex = 0;
    g.orbitYaw = g.orbitPitch = 0.0f;
    for (auto& bins : g.spectrumBins) bins = std::make_unique<SpectrumBins>();
    Session().visualiserPresence = 1;
    Session().musicPauseReason = 0;
    StraightPath(30.0f);
  }
  void TearDown() override {
    // Both globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    SetNeighbours(nullptr);
    SetVisualiserServices(nullptr);
    Session() = SessionSettings{};
  }

  // Nine keys along +z at the height, one every 8 units.
  void StraightPath(float y) {
    KeyframeTrack& path = Game().tracks[3];
    path.keys.clear();
    for (int k = 0; k < 9; ++k) path.keys.push_back({0.0f, y, 8.0f * static_cast<float>(k)});
    path.duration = md::Data().kVisualiserPathPeriod;
  }
  Vector3 CameraPosition() const { return Game().viewRecords[0].world.Row(3); }
  void Press(int pad, uint32_t buttonByte) {
    Game().pads[static_cast<size_t>(pad)].current.buttons[buttonByte] = 1;
  }
  // Feeds a spectrum that is zero except for the named bins, as many times as asked. A freshly
  // started launcher needs two volleys, because its frame count must pass its interval and starts
  // equal to it.
  void Volley(float binValue, std::initializer_list<int> elements, int times = 1) {
    std::array<float, kSpectrumBins> bins{};
    for (int e : elements) bins[static_cast<size_t>(e)] = binValue;
    for (int i = 0; i < times; ++i) LaunchVisualiserVolley(Game(), bins.data(), {}, 1.0f);
  }

  QuietNeighbours neighbours_;
  RecordingServices services_;
};

TEST_F(VisualiserTest, TheLastPadWithANewPressSteers) {
  // With no new press the index passed in comes back, here 2. With presses on pads 1 and 3 the
  // higher pad wins.
  EXPECT_EQ(FindPadWithInput(Game(), 2), 2);
  Press(1, 2);  // input 0
  Press(3, 0);  // input 2
  EXPECT_EQ(FindPadWithInput(Game(), 0), 3);
}

TEST_F(VisualiserTest, AtRestTheCameraSitsBehindThePointLookingAboveIt) {
  const auto& md = md::Data();
  VisualiserStart(Game());
  // Mid-path, where the looped spline runs straight along +z.
  Game().visualiserClock = 0.5f * md.kVisualiserPathPeriod;
  VisualiserUpdate(Game());
  const GameInstance& g = Game();
  Vector3 a;
  // Evaluated at the clock as the update left it, so the expected point is where the camera was
  // aimed after this frame's advance.
  EvaluateKeyframeTrack(&a, g.tracks[3], g.visualiserClock, true);
  const float d = md.kVisualiserBaseDistance;
  const Vector3 p = CameraPosition();
  EXPECT_NEAR(p.x, a.x, 1e-3f);
  EXPECT_NEAR(p.y, a.y, 1e-3f);
  EXPECT_NEAR(p.z, a.z - d, 1e-3f);
  const Vector3 forward = g.viewRecords[0].world.Row(2);
  // The camera is d behind the path point and looks dy above it, so its forward vector is (0, dy,
  // d) divided by its length.
  const float dy = static_cast<float>(md.kVisualiserLookHeightOffset);
  const float length = std::sqrt(d * d + dy * dy);
  EXPECT_NEAR(forward.y, dy / length, 1e-4f);
  EXPECT_NEAR(forward.z, d / length, 1e-4f);
  // Pace 1 exactly with no pad steering.
  EXPECT_EQ(g.visualiserClock, 0.5f * md.kVisualiserPathPeriod + neighbours_.dt);
  EXPECT_GT(g.viewRecords[0].fov, 0.0f);
}

TEST_F(VisualiserTest, TheLeftShoulderMirrorsTheOrbitWhileSteering) {
  const auto& md = md::Data();
  Session().visualiserPresence = 0;
  VisualiserStart(Game());
  Game().visualiserClock = 0.5f * md.kVisualiserPathPeriod;
  Press(0, 6);  // input 16 held
  // Marks the button as down in the previous frame too, so the mirror must follow a held button
  // and not only a new press.
  Game().pads[0].previous.buttons[6] = 1;
  VisualiserUpdate(Game());
  Vector3 a;
  EvaluateKeyframeTrack(&a, Game().tracks[3], Game().visualiserClock, true);
  EXPECT_NEAR(CameraPosition().z, a.z - md.kVisualiserBaseDistance * md.kVisualiserReverseFactor,
              1e-3f);
}

TEST_F(VisualiserTest, ThePathClockWrapsByATrueModulo) {
  const float period = md::Data().kVisualiserPathPeriod;
  const struct {
    // The first case passes the end by 0.25. The second starts at 1 and advances two and a half
    // periods; subtracting one period would leave 1 + 1.5 periods, so the remainder has to be
    // taken.
    float clock, dt, expected;
  } cases[] = {{period - 0.25f, 0.5f, 0.25f}, {1.0f, 2.5f * period, 1.0f + 0.5f * period}};
  for (const auto& c : cases) {
    VisualiserStart(Game());
    Game().visualiserClock = c.clock;
    neighbours_.dt = c.dt;
    VisualiserUpdate(Game());
    EXPECT_NEAR(Game().visualiserClock, c.expected, 1e-3f) << c.clock;
  }
}

// The fade moves one step per frame until it reaches or passes its end and is not clamped there.
// With a step of 0.03, say, it would stop at 1.02 going up, which is why the bounds allow up to
// one step beyond 0 and 1.
TEST_F(VisualiserTest, TheZoomStepsOncePerFrameAndOvershootsByLessThanAStep) {
  const float step = md::Data().kVisualiserZoomStep;
  Session().visualiserPresence = 0;
  VisualiserStart(Game());
  Press(0, 7);  // input 17
  for (int i = 0; i < 100; ++i) VisualiserUpdate(Game());
  EXPECT_GE(Game().zoomFade, 1.0f);
  EXPECT_LT(Game().zoomFade, 1.0f + step);
  Game().pads[0].current.buttons[7] = 0;
  for (int i = 0; i < 100; ++i) VisualiserUpdate(Game());
  EXPECT_LE(Game().zoomFade, 0.0f);
  EXPECT_GT(Game().zoomFade, -step);
}

TEST_F(VisualiserTest, AStillPathKeepsTheLastDirectionAndAShortOneTheStartCamera) {
  const auto& md = md::Data();
  KeyframeTrack& path = Game().tracks[3];
  // Four equal keys give a path without a direction, and normalising a zero vector would fill the
  // view matrix with NaN.
  path.keys.assign(4, Vector3{5.0f, 30.0f, 5.0f});
  VisualiserStart(Game());
  VisualiserUpdate(Game());
  // The first frame's direction is +z: the camera sits behind along -z.
  EXPECT_NEAR(CameraPosition().z, 5.0f - md.kVisualiserBaseDistance, 1e-3f);
  EXPECT_TRUE(std::isfinite(Game().viewRecords[0].view.m[0][0]));

  path.keys.resize(1);
  VisualiserStart(Game());
  const Vector3 start = CameraPosition();
  // Lets the warning be logged again; the two updates below must produce it once.
  Game().shortPathLogged = 0;
  fwk::test::CategoryCapture log("game", spdlog::level::warn);
  VisualiserUpdate(Game());
  VisualiserUpdate(Game());
  EXPECT_EQ(CameraPosition(), start);
  EXPECT_THAT(log.Texts(), ElementsAre(::testing::HasSubstr("camera path has 1 keys")));
}

TEST_F(VisualiserTest, TheReaderFlipsTheSlotAndClearsItsBins) {
  GameInstance& g = Game();
  VisualiserStart(g);
  (*g.spectrumBins[0])[5].store(3.0f);
  (*g.spectrumBins[1])[5].store(4.0f);
  // An update clears the bins of the slot it leaves and switches to the other. The 4 in slot 1
  // therefore survives the first update and is cleared by the second.
  VisualiserUpdate(g);
  EXPECT_EQ(g.spectrumSlot.load(), 1);
  EXPECT_EQ((*g.spectrumBins[0])[5].load(), 0.0f);
  EXPECT_EQ((*g.spectrumBins[1])[5].load(), 4.0f);
  VisualiserUpdate(g);
  EXPECT_EQ(g.spectrumSlot.load(), 0);
  EXPECT_EQ((*g.spectrumBins[1])[5].load(), 0.0f);
}

TEST_F(VisualiserTest, EveryReshuffleGivesTheOddLaunchersTheirIntervals) {
  // From these three numbers launcher 0 gets the neighbouring colours 6 and 7 and kind 6. The
  // other launchers draw from the counter, so only ranges are checked for their kinds.
  services_.script = {3, 4, 0};  // launcher 0: colour 6, kind 6 kept (r = 0)
  RandomiseBandLaunchers(Game(), 0);
  const BandLaunchers& l = BandLaunchersRef();
  EXPECT_EQ(l[0].colourIndex, 6);
  EXPECT_EQ(l[0].secondColourIndex, 7);
  EXPECT_EQ(l[0].kind, 6);
  std::vector<int32_t> intervals;
  for (const BandLauncher& b : l) intervals.push_back(b.minInterval);
  EXPECT_THAT(intervals, ElementsAre(8, 32, 8, 20, 8, 16, 8, 16));
  for (const BandLauncher& b : l) {
    EXPECT_GE(b.kind, 2);
    EXPECT_LE(b.kind, 12);
    // Starting equal to the interval means that a launcher is one frame short of being allowed to
    // fire.
    EXPECT_EQ(b.framesSinceLaunch, b.minInterval);
  }
}

TEST_F(VisualiserTest, SilenceFiresNothingAndFloorsTheWindows) {
  const auto& md = md::Data();
  VisualiserStart(Game());
  std::array<float, kSpectrumBins> bins{};
  for (int i = 0; i < 23; ++i) LaunchVisualiserVolley(Game(), bins.data(), {}, 0.0f);
  EXPECT_TRUE(services_.launches.empty());
  std::vector<float> means;
  for (const BandLauncher& b : BandLaunchersRef()) {
    means.push_back(b.windowMean);
    EXPECT_EQ(b.peak, 0.0f);
  }
  const float a = md.kFloorMeanA, b = md.kFloorMeanB, c = md.kFloorMeanC;
  // With no input the window means settle on fixed floor values instead of 0, and which of the
  // three applies depends on the launcher.
  EXPECT_THAT(means, ElementsAre(a, c, b, a, a, a, a, c));
}

TEST_F(VisualiserTest, OnlyTheBandsOwnBinsFire) {
  const struct {
    const char* what;
    std::initializer_list<int> elements;
    size_t launches;
  } cases[] = {
      {"element 1", {1}, 1}, {"elements 9 and 10", {9, 10}, 0}, {"above 79", {80, 100, 127}, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    services_.launches.clear();
    VisualiserStart(Game());
    // The kinds come from random numbers, so they are set to one value to make the recorded kind
    // and strength predictable.
    for (BandLauncher& b : BandLaunchersRef()) b.kind = 2;
    Volley(1000.0f, c.elements, 2);  // the first volley's count equals the interval
    ASSERT_EQ(services_.launches.size(), c.launches);
    if (c.launches == 1) {
      EXPECT_EQ(services_.launches[0].kind, 2);
      EXPECT_EQ(services_.launches[0].strength, 1.0f);
      // Element 1 belongs to launcher 0, as the colour shows. Elements 9 and 10 and those from 80
      // up trigger no launcher, however loud they are.
      EXPECT_EQ(services_.launches[0].colourIndex, BandLaunchersRef()[0].colourIndex);
    }
  }
}

TEST_F(VisualiserTest, LaunchesBelowTheMinimumHeightAreRaised) {
  // Puts the whole path far below the ground limit, so a launch placed relative to it has to be
  // raised to the minimum height.
  StraightPath(-500.0f);
  VisualiserStart(Game());
  for (BandLauncher& b : BandLaunchersRef()) b.kind = 11;  // full strength and scale
  Volley(1000.0f, {1}, 2);
  ASSERT_EQ(services_.launches.size(), 1u);
  EXPECT_EQ(services_.launches[0].position.y, md::Data().kMinimumLaunchHeight);
  EXPECT_EQ(services_.launches[0].scale, md::Data().kVisualiserFactor);
}

TEST_F(VisualiserTest, TheSpecialWaitsPastFrame360AndReadsItsPicture) {
  const auto& md = md::Data();
  ParameterTable table;
  table.points.resize(200);
  table.pointCount = 200;
  services_.entry = &table;
  const float threshold = 1.0f;
  const float loud = 10.0f;
  LaunchVisualiserSpecial(Game(), loud, threshold, {0.0f, 1.0f, 0.0f});
  EXPECT_TRUE(services_.specials.empty());  // the count starts at 360
  LaunchVisualiserSpecial(Game(), loud, threshold, {0.0f, 1.0f, 0.0f});
  ASSERT_EQ(services_.specials.size(), 1u);
  EXPECT_EQ(services_.specials[0].position.y, 1.0f + md.kSpecialHeightOffset);
  EXPECT_EQ(services_.specials[0].strength, 200.0f);
  EXPECT_EQ(services_.specialTrailFlags[0], 0u);  // a large picture bursts without trails
  // A launch restarts the count: the next 360 calls stay silent however loud the level, and the
  // 361st fires.
  for (int i = 0; i < 360; ++i) LaunchVisualiserSpecial(Game(), loud, threshold, {});
  EXPECT_EQ(services_.specials.size(), 1u);
  LaunchVisualiserSpecial(Game(), loud, threshold, {});
  EXPECT_EQ(services_.specials.size(), 2u);
  // Not above k x threshold, or a picture of no points: nothing.
  FramesSinceSpecial() = 1000;
  LaunchVisualiserSpecial(Game(), md.kVisualiserFactor * threshold, threshold, {});
  table.pointCount = 0;
  LaunchVisualiserSpecial(Game(), loud, threshold, {});
  EXPECT_EQ(services_.specials.size(), 2u);
}

// The spectrum tap's writer on its own thread against the Visualiser reading, clearing and
// flipping the slots frame by frame (run under ThreadSanitizer by the tsan preset).
TEST_F(VisualiserTest, AWriterThreadAndTheReaderShareOnlyAtomics) {
  GameInstance& g = Game();
  VisualiserStart(g);
  std::vector<float> block(kSpectrumBlockFloats);
  // A square wave that changes sign every eight floats, so the analysis has a real signal to work
  // on.
  for (size_t i = 0; i < block.size(); ++i) block[i] = i % 16 < 8 ? 0.25f : -0.25f;
  std::atomic<bool> stop{false};
  std::atomic<int> analyses{0};
  std::thread writer([&] {
    // Analyses at least once before looking at the stop flag, so the wait below is sure to end.
    do {
      AnalyseMusicSamples(block.data());
      analyses.fetch_add(1);
    } while (!stop.load());
  });
  // The frames start once the writer runs, so the two overlap however the threads are scheduled.
  while (analyses.load() == 0) std::this_thread::yield();
  for (int frame = 0; frame < 200; ++frame) VisualiserUpdate(g);
  // The flag must be set before the join, or the writer would never leave its loop. The results
  // are read after the join, when nothing is being written any more.
  stop = true;
  writer.join();
  EXPECT_EQ(g.spectrumReady.load(), 1);
  for (const auto& level : g.spectrumLevels) EXPECT_TRUE(std::isfinite(level.load()));
  // An even number of flips brings the slot back to where it started.
  EXPECT_EQ(g.spectrumSlot.load(), 0);  // 200 flips
}

}  // namespace
}  // namespace game
