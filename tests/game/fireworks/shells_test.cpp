/*
 * Exercises shell launches, the sprite batch behind them, colour packing, the emitter wave and
 * keyframe tracks. A launch appends a sprite to a small batch and a node to the scene list, and
 * the two point at each other. A batch update then ages, moves and sizes the sprites, runs their
 * callbacks and tells the launcher of an ended shell, which may extend it. The fixture wires its
 * own members into process-wide state such as Game() and Display(), so TearDown has to unhook them
 * before they die. The remaining tests run plain functions over tables of cases.
 */
#include "game/fireworks/shells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "game/fireworks/keyframe_tracks.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/scene_list.h"
#include "game/gameplay/chart_tuning.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/rhythm.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/render/triple_buffered_mesh.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"

namespace game {
namespace {

// A launcher that counts its shells' ends and can give a shell new life.
class CountingLauncher final : public SceneLauncher {
 public:
  void OnLanePress(uint32_t, ShellRecord&, float) override {}
  // The batch looks at `remaining` again after this call. A positive `extend` written here keeps
  // the sprite; with 0 the sprite retires and its node goes with it.
  void OnShellExpired(ShellRecord& shell) override {
    ++ends;
    if (extend > 0.0f) shell.remaining = extend;
  }
  int ends = 0;
  float extend = 0.0f;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    device_ = loom::gpu::CreateDevice(loom::gpu::DeviceConfig{});
    Display().device = device_.get();
    // The full-batch test relies on this capacity: four launches fill it and the fifth finds no
    // slot.
    batch_.Init(4);
    batch_.Create();
    PointSpriteBatchRef() = &batch_;
    timeline_.sceneList = &list_;
    // The owning pointer is only lent a member here, so TearDown must call release(). A reset()
    // would delete an object that never came from new.
    Game().playTimeline.reset(&timeline_);
    Session().playerCount = 1;
    CurrentChartTuning().tempo = 2.0f;
    RandomSeed() = 4242;
    ShellCounter() = 0;
  }
  void TearDown() override {
    Game().playTimeline.release();
    PointSpriteBatchRef() = nullptr;
    list_.DeleteAll();
    Display() = DisplayTargets{};
    CurrentChartTuning() = ChartTuning{};
    Session() = SessionSettings{};
  }

  void Launch(uint32_t flags = 0, float life = 2.0f) {
    LaunchShell({0, 1, 0}, {0, 10, 0}, 2, 2, &launcher_, flags, 1.5f, life);
  }

  std::unique_ptr<loom::gpu::D3DDevice> device_;
  PointSpriteBatch batch_;
  PlayTimeline timeline_;
  SceneList list_;
  CountingLauncher launcher_;
};

TEST_F(ShellTest, ALaunchMakesABoundNodeAndAShell) {
  const auto& md = md::Data();
  Launch();
  ASSERT_EQ(batch_.count, 1u);
  ASSERT_EQ(list_.size(), 1u);
  const PointSprite& s = batch_.sprites[0];
  EXPECT_EQ(s.owner, list_.Front());
  EXPECT_EQ(list_.Front()->target, &s);
  EXPECT_EQ(s.chartEvent, &launcher_);
  EXPECT_EQ(s.laneMask, 2);
  EXPECT_EQ(s.lane, 2);
  EXPECT_EQ(s.hitState, 2);
  EXPECT_EQ(s.remaining, 2.0f);
  EXPECT_EQ(s.startColour.w, md.kSizeLevelS1);
  EXPECT_EQ(s.startColour.x, md.kEffectColours[8]);
  EXPECT_EQ(s.updateCallback, &ShellFlightA);
  EXPECT_EQ(ShellCounter(), 1);
  // The flag alone swaps the flight callback. Serials count from 0: the first shell took 0 and
  // moved the counter to 1, so this second launch leaves 1 in the launcher.
  Launch(kShellFlagSpiral);
  EXPECT_EQ(batch_.sprites[1].updateCallback, &ShellFlightB);
  EXPECT_EQ(launcher_.launchSerial, 1);
}

TEST_F(ShellTest, ScatterShellsCycleTheirSoundsAndSpiralShellsLeaveTheCounter) {
  batch_.Init(8);
  batch_.Create();
  // SetUp does not reset this counter, so its start depends on the tests run before and the checks
  // are relative to k. It cycles through 0, 1, 2, and the three scatter launches below bring it
  // back to k.
  const uint32_t k = ShellSoundCounter();
  Launch();
  EXPECT_EQ(ShellSoundCounter(), (k + 1) % 3);
  Launch(kShellFlagSpiral);
  EXPECT_EQ(ShellSoundCounter(), (k + 1) % 3);
  Launch();
  Launch();
  EXPECT_EQ(ShellSoundCounter(), k);
}

TEST_F(ShellTest, AFullBatchMakesNoNodeNoSerialAndNoSound) {
  // The fifth launch must leave the sprites, nodes, serials and sounds as the first four left
  // them. A node made without a sprite would have nothing to point at.
  for (int i = 0; i < 4; ++i) Launch();
  const uint32_t counter = ShellSoundCounter();
  Launch();
  EXPECT_EQ(batch_.count, 4u);
  EXPECT_EQ(list_.size(), 4u);
  EXPECT_EQ(ShellCounter(), 4);
  EXPECT_EQ(ShellSoundCounter(), counter);
}

TEST_F(ShellTest, FlightsSurviveLongFramesAndDegenerateVelocities) {
  Launch(kShellFlagSpiral);
  PointSprite& s = batch_.sprites[0];
  const float bad = std::numeric_limits<float>::quiet_NaN();
  // The zero vector has no direction, the next two have no horizontal part, and the NaN would
  // spread through any arithmetic that uses it. The last is an ordinary velocity for comparison.
  const Vector3 velocities[] = {{0, 0, 0}, {0, 5, 0}, {0, -3, 0}, {bad, 1, 0}, {1, 2, 3}};
  for (const Vector3& v : velocities) {
    s.movement = v;
    const uint32_t before = RandomSeed();
    ShellFlightB(s, 5.0f);  // a 5 s frame: the spark cap bounds the loop
    ShellFlightA(s, 5.0f);
    EXPECT_NE(RandomSeed(), before);
    EXPECT_TRUE(std::isfinite(s.size));
  }
}

TEST_F(ShellTest, AZeroStepMakesNoSparkButStillDrawsForTheFlare) {
  Launch();
  PointSprite& s = batch_.sprites[0];
  // Replays the generator by hand: a draw adds 99923 and multiplies by 72649, wrapping modulo
  // 2^32. Matching the seed after two steps pins the exact number of draws, and one draw more or
  // less would shift every random result that follows from the shared seed.
  uint32_t expected = RandomSeed();
  for (int d = 0; d < 2; ++d) expected = (expected + 99923u) * 72649u;
  ShellFlightA(s, 0.0f);
  EXPECT_EQ(RandomSeed(), expected);  // the failing test and the flare
}

TEST_F(ShellTest, TheBatchMovesFadesAndRetiresItsSprites) {
  batch_.Clear(0.0f);
  PointSprite* a = batch_.Append();
  PointSprite* b = batch_.Append();
  ASSERT_NE(b, nullptr);
  // The 0.1 step takes a below zero (0.05 - 0.1) but not b. Since a has no node, its end reaches
  // no launcher, and `ends` still counts from 0 at the second update.
  a->remaining = 0.05f;
  b->remaining = 10.0f;
  b->startSizeByte = 10;
  b->endSizeByte = 20;
  b->endColour = {1, 1, 1, 1};
  b->position = {0, 100, 0};
  auto* node = new SceneNode({}, {}, &launcher_, 1.0f);
  // Both directions of the link are set because the batch fills a gap with its last sprite. The
  // node's target must then follow to slot 0, and the local pointer b no longer names the live
  // sprite.
  node->target = b;
  b->owner = node;
  list_.PushBack(node);

  batch_.UpdatePointSpriteObjects(0.1f);  // a expires; b moves into its place
  ASSERT_EQ(batch_.count, 1u);
  PointSprite& moved = batch_.sprites[0];
  EXPECT_EQ(moved.owner, node);
  EXPECT_EQ(node->target, &moved);
  EXPECT_LT(moved.movement.y, 0.0f);  // gravity
  // The size runs from the start byte to the end byte over the sprite's life: 0.1 of 10 seconds
  // gives 10 + 10 * 0.01 = 10.1.
  EXPECT_FLOAT_EQ(moved.size, 10.0f + 10.0f * (0.1f / 10.0f));
  EXPECT_EQ(batch_.vertexCount, 1u);

  moved.remaining = 0.0f;  // exactly 0 expires
  launcher_.extend = 1.0f;
  batch_.UpdatePointSpriteObjects(0.1f);
  EXPECT_EQ(launcher_.ends, 1);
  EXPECT_EQ(batch_.count, 1u);  // the end handling gave it new life

  launcher_.extend = 0.0f;
  batch_.sprites[0].remaining = 0.0f;
  batch_.UpdatePointSpriteObjects(0.2f);  // the last sprite retires: nothing moves, node gone
  EXPECT_EQ(batch_.count, 0u);
  EXPECT_EQ(list_.size(), 0u);
}

TEST_F(ShellTest, CallbacksRunByTheStepRateAndNonFiniteTimeCountsAsNone) {
  // Being static, the count can be reached by a lambda without captures, which converts to a plain
  // function pointer. It outlives the test body, so it is zeroed by hand.
  static int calls;
  calls = 0;
  batch_.Clear(0.0f);
  PointSprite* s = batch_.Append();
  // Long enough to outlast the 10 second frame below, so the sprite is still there for the NaN
  // check.
  s->remaining = 100.0f;
  s->updateCallback = [](PointSprite&, float) { ++calls; };
  batch_.UpdatePointSpriteObjects(0.5f / md::Data().kCallbackStepRate);  // shorter than a step
  EXPECT_EQ(calls, 0);
  batch_.UpdatePointSpriteObjects(10.0f);  // at most two steps
  EXPECT_EQ(calls, 2);
  // A NaN step subtracted as it stands would turn `remaining` into NaN, and a NaN never compares
  // as expired.
  const float before = s->remaining;
  batch_.UpdatePointSpriteObjects(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s->remaining, before);
}

TEST_F(ShellTest, SpritesBelowTheGroundAreNotDrawnAndAFailedLockDrawsNothing) {
  batch_.Clear(0.0f);
  batch_.Append()->position = {0, -1, 0};
  batch_.Append()->position = {0, 1, 0};
  batch_.Fill();
  EXPECT_EQ(batch_.vertexCount, 1u);
  // The first Fill left vertexCount at 1. If the failed lock kept that count, Draw would send a
  // vertex this Fill never wrote; at 0 it issues no call.
  device_->PlantFailure(loom::gpu::CallId::kVertexBufferLock);
  batch_.Fill();
  EXPECT_EQ(batch_.vertexCount, 0u);
  device_->log().Clear();
  batch_.Draw();
  EXPECT_TRUE(device_->log().Of(loom::gpu::CallId::kDrawVertices).empty());
}

// A frame's step adds gravity to the fall, then the acceleration less the drag on the velocity
// the sprite had, and moves it by the new velocity.
TEST_F(ShellTest, SpritesAccelerateAgainstTheirDragAndFallByTheGravity) {
  // In the first row x goes from 10 to 10 + (1 - 0.5 * 10) * 0.1 = 9.6, and the position moves by
  // 0.96. In the third row gravity takes 10 to 9, the drag then takes 9 * 0.1 = 0.9 and leaves
  // 8.1, so y ends at 100 + 0.81.
  const struct {
    float gravity;
    Vector3 movement;
    Vector3 acceleration;
    float drag;
    Vector3 wantMovement;
    Vector3 wantPosition;
  } cases[] = {
      {0.0f, {10, 20, -30}, {1, 2, 3}, 0.5f, {9.6f, 19.2f, -28.2f}, {0.96f, 101.92f, -2.82f}},
      {-10.0f, {0, 0, 0}, {0, 0, 0}, 0.0f, {0, -1, 0}, {0, 99.9f, 0}},
      {-10.0f, {0, 10, 0}, {0, 0, 0}, 1.0f, {0, 8.1f, 0}, {0, 100.81f, 0}},
  };
  for (const auto& c : cases) {
    batch_.Clear(0.0f);
    batch_.gravity = c.gravity;
    PointSprite* s = batch_.Append();
    s->remaining = 10.0f;
    s->position = {0, 100, 0};
    s->movement = c.movement;
    s->acceleration = c.acceleration;
    s->drag = c.drag;
    batch_.UpdatePointSpriteObjects(0.1f);
    const PointSprite& moved = batch_.sprites[0];
    EXPECT_NEAR(moved.movement.x, c.wantMovement.x, 1e-4f) << c.gravity << " " << c.drag;
    EXPECT_NEAR(moved.movement.y, c.wantMovement.y, 1e-4f) << c.gravity << " " << c.drag;
    EXPECT_NEAR(moved.movement.z, c.wantMovement.z, 1e-4f) << c.gravity << " " << c.drag;
    EXPECT_NEAR(moved.position.x, c.wantPosition.x, 1e-4f) << c.gravity << " " << c.drag;
    EXPECT_NEAR(moved.position.y, c.wantPosition.y, 1e-4f) << c.gravity << " " << c.drag;
    EXPECT_NEAR(moved.position.z, c.wantPosition.z, 1e-4f) << c.gravity << " " << c.drag;
  }
}

// A drawn sprite is one vertex: its position, its colour as an ARGB word and its size.
TEST_F(ShellTest, EachDrawnSpriteIsAVertexOfItsPositionColourAndSize) {
  batch_.Clear(0.0f);
  PointSprite* s = batch_.Append();
  s->position = {1, 2, 3};
  // Times 255 these are 51, 102, 153 and 204, or 0x33, 0x66, 0x99 and 0xCC. Alpha goes into the
  // top byte, which gives 0xCC336699.
  s->colour = {0.2f, 0.4f, 0.6f, 0.8f};
  s->size = 7.0f;
  batch_.Fill();
  ASSERT_EQ(batch_.vertexCount, 1u);
  // Locks the buffer that Fill wrote in order to read the vertex back. The lock has to be paired
  // with the unlock at the end.
  const auto* vertex = static_cast<const PointSpriteVertex*>(
      loom::gpu::D3DVertexBuffer_Lock(batch_.currentBuffer, 0, sizeof(PointSpriteVertex), 0));
  ASSERT_NE(vertex, nullptr);
  EXPECT_EQ(vertex->x, 1.0f);
  EXPECT_EQ(vertex->y, 2.0f);
  EXPECT_EQ(vertex->z, 3.0f);
  EXPECT_EQ(vertex->colour, 0xCC336699u);
  EXPECT_EQ(vertex->size, 7.0f);
  loom::gpu::D3DVertexBuffer_Unlock(batch_.currentBuffer);
}

TEST(PackColourTest, AlphaRedGreenBlueEachRoundedAndClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The first row tells rounding from truncation: 0.5 * 255 = 127.5 becomes 128 (0x80) and 0.25 *
  // 255 = 63.75 becomes 64 (0x40), where truncation would give 0x7F and 0x3F.
  const struct {
    Vector4 colour;  // red, green, blue, alpha
    uint32_t word;
  } cases[] = {
      {{1.0f, 0.5f, 0.0f, 0.25f}, 0x40FF8000u},
      {{0.2f, 0.4f, 0.6f, 0.8f}, 0xCC336699u},
      {{0.0f, 0.0f, 1.0f, 0.0f}, 0x000000FFu},
      {{2.0f, -1.0f, nan, 1.0f}, 0xFFFF0000u},  // above 1 is full, below 0 and NaN are none
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PackColour(c.colour), c.word)
        << c.colour.x << " " << c.colour.y << " " << c.colour.z << " " << c.colour.w;
  }
}

KeyframeTrack Track(bool withEnds) {
  KeyframeTrack t;
  t.duration = 3.0f;
  // Four keys over three seconds put one key on each whole second, with x equal to the time.
  t.keys = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  if (withEnds) {
    // The ends are chosen to be noticed: the 9s would pull y off 0 if they shaped the first
    // segment, and the tail's y of 1 differs from the last key's 0.
    t.leadKeys = {{9, 9, 9}, {-1, 0, 0}};
    t.tailKeys = {{3, 1, 0}, {4, 1, 0}};
  }
  return t;
}

// One cycle a beat: at 120 beats per minute a cycle is half a second.
TEST(EmitterCurveTest, ATriangleWaveOfTheBeat) {
  md::LoadSynthetic();
  const float rate = 120.0f;
  const float cycle = 1.0f / (md::Data().kCurveCycle * rate);
  // The expected values follow |1 - 2 * phase|, with the offset added to the phase. A quarter
  // cycle gives 1 - 0.5 = 0.5, and a phase of -0.25 gives 1 + 0.5 = 1.5.
  const struct {
    const char* what;
    float time, offset, start, expected;
  } cases[] = {
      {"at the start", 5.0f, 0.0f, 5.0f, 1.0f},
      {"half a cycle on", 5.0f + 0.5f * cycle, 0.0f, 5.0f, 0.0f},
      {"a quarter on", 5.0f + 0.25f * cycle, 0.0f, 5.0f, 0.5f},
      {"offset by half", 5.0f, 0.5f, 5.0f, 0.0f},
      {"cycles later", 5.0f + 3.0f * cycle, 0.0f, 5.0f, 1.0f},
      // Before the start the count is 0 and the phase negative: above the wave's top.
      {"a quarter before", 5.0f - 0.25f * cycle, 0.0f, 5.0f, 1.5f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(EvaluateEmitterCurve(c.time, c.offset, c.start, rate), c.expected, 1e-4f) << c.what;
  }
  // A count past 32 bits saturates: no trap, no NaN from a finite input.
  EXPECT_TRUE(std::isfinite(EvaluateEmitterCurve(1e30f, 0.0f, 0.0f, rate)));
}

// Without a tempo (the front end has no chart) the wave holds its start value at any time:
// there is no cycle to divide by.
TEST(EmitterCurveTest, NoTempoHoldsTheStartValue) {
  md::LoadSynthetic();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Zero, negative and NaN rates all count as no tempo. The offset still applies, as 1 - 2 *
  // offset: 0.25 gives 0.5 and 0.5 gives 0, whatever the time.
  const struct {
    float rate, time, offset, expected;
  } cases[] = {
      {0.0f, 7.3f, 0.0f, 1.0f},   {0.0f, 0.0f, 0.0f, 1.0f}, {-1.0f, 7.3f, 0.0f, 1.0f},
      {-1.0f, -2.0f, 0.0f, 1.0f}, {nan, 7.3f, 0.0f, 1.0f},  {0.0f, 7.3f, 0.5f, 0.0f},
      {nan, 7.3f, 0.25f, 0.5f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EvaluateEmitterCurve(c.time, c.offset, 1.5f, c.rate), c.expected)
        << "rate " << c.rate << " time " << c.time << " offset " << c.offset;
  }
}

TEST(KeyframeTrackTest, EvaluationMeetsTheKeysAndTheEnds) {
  const KeyframeTrack open = Track(true);
  const KeyframeTrack bare = Track(false);
  // The period is 3, so 40 wraps to 1 and -4 wraps to 2. A plain fmod would leave -1 for the
  // latter, which lies before the first key.
  const struct {
    const KeyframeTrack* track;
    float time;
    bool looping;
    Vector3 want;
  } cases[] = {
      {&open, 0.0f, false, {0, 0, 0}},    {&open, 1.0f, false, {1, 0, 0}},
      {&open, 3.0f, false, {3, 1, 0}},  // the tail's first key stands for the last
      {&open, 0.5f, false, {0.5f, 0, 0}}, {&bare, 1.0f, false, {1, 0, 0}},  // no ends: looping
      {&bare, 3.0f, true, {0, 0, 0}},   // one period on is the start again
      {&bare, -4.0f, true, {2, 0, 0}},  // far outside wraps by a true modulo
      {&bare, 40.0f, true, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    Vector3 out;
    EvaluateKeyframeTrack(&out, *c.track, c.time, c.looping);
    EXPECT_NEAR(out.x, c.want.x, 1e-5f) << c.time;
    EXPECT_NEAR(out.y, c.want.y, 1e-5f) << c.time;
  }
  // A lone key has no segment to interpolate, so it comes back exactly as stored.
  KeyframeTrack one;
  one.keys = {{5, 6, 7}};
  Vector3 out;
  EvaluateKeyframeTrack(&out, one, 1.0f, false);
  EXPECT_EQ(out, (Vector3{5, 6, 7}));
}

TEST(KeyframeTrackTest, ClampedKeysAndTheNearestKey) {
  md::LoadSynthetic();
  const KeyframeTrack t = Track(false);
  // Indices outside 0 to 3 are pulled to the nearer end key. An empty track has no key to clamp to
  // and gives null, or -1 from the nearest-key search, so callers must check before use.
  EXPECT_EQ(GetKeyClamped(t, -5), &t.keys[0]);
  EXPECT_EQ(GetKeyClamped(t, 7), &t.keys[3]);
  EXPECT_EQ(GetKeyClamped(t, 2), &t.keys[2]);
  EXPECT_EQ(GetKeyClamped(KeyframeTrack{}, 0), nullptr);
  EXPECT_EQ(FindNearestKey(t, {1.5f, 0, 0}), 1);  // equal distances: the first
  EXPECT_EQ(FindNearestKey(t, {3, 0, 0}), 3);
  EXPECT_EQ(FindNearestKey(KeyframeTrack{}, {}), -1);
}

}  // namespace
}  // namespace game
