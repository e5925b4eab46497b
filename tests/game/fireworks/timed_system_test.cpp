/*
 * Tests a system of timed sprites from request to draw call: spawn requests are queued, drained
 * into sprites, aged and lit by a step, then written to vertex buffers and drawn. The first
 * fixture needs no device and compares the system's state with values worked out by hand or by a
 * plain reference loop. A derived fixture adds a recording device and reads back vertices,
 * constants and logged calls. Random use is measured through the shared seed, so a change in the
 * number of draws fails even when the sprites look right. Global game state borrows fixture
 * members, which teardown must detach.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "game/fireworks/effect_objects.h"
#include "game/flow/game_instance.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/scene_list.h"
#include "game/foundation/scene_node.h"
#include "game/gameplay/play_timeline.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"

namespace game {
namespace {

using loom::gpu::CallId;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Fed in as a time, a position and a colour channel: an ordered comparison with it is false, so it
// takes whichever branch a range check leaves over.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Gives a test a known start: synthetic module data, seed 777, an identity view and a play
// timeline with an empty scene list. Depth in these tests is therefore simply z.
class TimedSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    RandomSeed() = 777;
    timeline_.sceneList = &list_;
    Game().playTimeline.reset(&timeline_);
    Game().viewMatrix = Matrix::Identity();
  }
  void TearDown() override {
    // The global pointer was given the address of a member, so it must let go without deleting;
    // destroying the timeline through it would free memory that never came from new.
    Game().playTimeline.release();
    // AddNode allocates its nodes with new and leaves them to the list, so they are freed here.
    list_.DeleteAll();
  }

  // A scene node offering a light of the brightness at (x, 0, 0).
  void AddNode(float brightness, float x = 0.0f, uint32_t colour = 0xFFFFFFFFu) {
    auto* node = new SceneNode({}, {}, nullptr, 1.0f);
    node->drawPosition = {x, 0.0f, 0.0f};
    node->scaledSize = brightness;
    node->colour = colour;
    list_.PushBack(node);
  }
  // The sprite is copied into the system and the reference is to the stored copy, so a test can go
  // on setting fields through it. A removal may put another sprite in that slot, so tests index
  // the array again after a step.
  TimedSprite& AddSprite(const Vector3& position, float life = 1.0f) {
    TimedSprite s;
    s.position = position;
    s.life = life;
    s.birthSize = 2.0f;
    s.deathSize = 1.0f;
    system_.elements.PushBack(s);
    return system_.elements.data[system_.elements.count - 1];
  }
  // Counts how many random numbers were drawn between two seeds by replaying the generator's
  // recurrence, modulo 2^32, until it reaches the second one. Equal seeds give 0; a seed not met
  // within 100000 steps gives the largest uint32_t, which matches no expected count.
  uint32_t SeedSteps(uint32_t from, uint32_t to) {
    for (uint32_t n = 0; n < 100000; ++n) {
      if (from == to) return n;
      from = (from + 99923u) * 72649u;
    }
    return ~0u;
  }

  TimedSystem system_{4096, TimedSystem::NoDeviceResources{}};
  PlayTimeline timeline_;
  SceneList list_;
};

TEST_F(TimedSystemTest, TheQueueGrowsGeometricallyAndTheDrainKeepsItsStorage) {
  std::vector<int32_t> capacities;
  for (int i = 0; i < 9; ++i) {
    system_.QueueSpawn(2, {}, 0.0f, 1);
    capacities.push_back(system_.spawnQueue.capacity);
  }
  // A full queue grows from n to 2n + 1 records: 0 to 1 on the first push, 1 to 3 on the second, 3
  // to 7 on the fourth and 7 to 15 on the eighth.
  EXPECT_THAT(capacities, ElementsAre(1, 3, 3, 7, 7, 7, 7, 15, 15));
  // Kind 2 is consumed without effect: no sprite, no draw.
  const uint32_t seed = RandomSeed();
  system_.DrainSpawnQueue();
  EXPECT_EQ(system_.spawnQueue.count, 0);
  EXPECT_EQ(system_.spawnQueue.capacity, 15);
  EXPECT_EQ(system_.elements.count, 0);
  EXPECT_EQ(RandomSeed(), seed);
}

TEST_F(TimedSystemTest, AGrowthPastA32BitByteSizeDropsTheRecord) {
  SpawnQueue queue;
  // Growing from 100,000,000 would ask for 200,000,001 records, or 4,800,000,024 bytes, above the
  // 4,294,967,296 that 32 bits can count. The push must report failure and leave count and data as
  // they were. Only the numbers are set, so the test needs no such storage.
  queue.capacity = queue.count = 100'000'000;  // 24-byte records: the next size passes 4 GiB
  EXPECT_FALSE(queue.PushBack(SpawnRequest{}));
  EXPECT_EQ(queue.count, 100'000'000);
  EXPECT_EQ(queue.data, nullptr);
  // No storage stands behind the faked numbers, so they go back to zero before the queue is
  // destroyed.
  queue.capacity = queue.count = 0;
}

// The limits apply when the request is queued, not when it is drained: -1 is stored as 0, and 1 <<
// 30 as the system's capacity of 4096.
TEST_F(TimedSystemTest, CountsAreKeptWithinZeroAndTheCapacity) {
  system_.QueueSpawn(kSpawnSphere, {}, 1.0f, -1);
  system_.QueueSpawn(kSpawnSphere, {}, 1.0f, 1 << 30);
  EXPECT_EQ(system_.spawnQueue.data[0].count, 0u);
  EXPECT_EQ(system_.spawnQueue.data[1].count, 4096u);
}

TEST_F(TimedSystemTest, EachSpriteDrawsFourTimesAndASprayOneMore) {
  struct Case {
    int32_t kind;
    uint32_t count;
    // Seed steps for the whole request: 3 sprites at 4 draws make 12, and the spray's extra draw
    // per sprite makes 3 x 5 = 15.
    uint32_t steps;
  } cases[] = {{kSpawnSphere, 3, 12}, {kSpawnSpray, 3, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Drops the previous case's sprites, so element 0 and the count belong to this request alone.
    system_.elements.count = 0;
    const uint32_t before = RandomSeed();
    system_.QueueSpawn(c.kind, {1.0f, 2.0f, 3.0f}, 0.0f, static_cast<int32_t>(c.count));
    system_.DrainSpawnQueue();
    EXPECT_EQ(SeedSteps(before, RandomSeed()), c.steps);
    ASSERT_EQ(system_.elements.count, static_cast<int32_t>(c.count));
    const TimedSprite& s = system_.elements.data[0];
    EXPECT_EQ(s.life, 1.0f);
    // Value 0: at the centre and at rest either way.
    EXPECT_EQ(s.position, (Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(s.velocity, (Vector3{}));
    // With value 0 only the centring constant, negated, is left of the spin rate, whatever number
    // was drawn for it.
    EXPECT_EQ(s.spinRate, -md::Data().kLitSpriteCentring);
    EXPECT_GT(s.decayRate, 0.0f);
  }
}

// A full system still has to advance the seed by one draw per requested spray sprite, 20 here,
// while a sphere request leaves it untouched. Skipping the spray's draws would shift the random
// numbers that later effects receive.
TEST_F(TimedSystemTest, AtCapacityNothingIsMadeButSprayStillDrawsItsSpeeds) {
  system_.elements.count = 4096;
  uint32_t before = RandomSeed();
  system_.QueueSpawn(kSpawnSpray, {}, 1.0f, 20);
  system_.DrainSpawnQueue();
  EXPECT_EQ(SeedSteps(before, RandomSeed()), 20u);
  before = RandomSeed();
  system_.QueueSpawn(kSpawnSphere, {}, 1.0f, 20);
  system_.DrainSpawnQueue();
  EXPECT_EQ(RandomSeed(), before);
  EXPECT_EQ(system_.elements.count, 4096);
}

TEST_F(TimedSystemTest, ASeventhLightReplacesTheWeakestAndTheFirstOfEquals) {
  for (int i = 0; i < 6; ++i) system_.AddLight({static_cast<float>(i)}, {}, 2.0f);
  // The last argument of AddLight is a duration: 2 gives a decay rate of 1 / 2 = 0.5, and the
  // intensity starts at 1.
  EXPECT_EQ(system_.burstLights[0].decayRate, 0.5f);
  EXPECT_EQ(system_.burstLights[0].intensity, 1.0f);
  // All six slots are taken at intensity 1, so the tie goes to the lowest index and slot 0 is
  // overwritten; the count stays 6.
  system_.AddLight({10.0f}, {0.5f, 0.25f, 0.125f}, 4.0f);
  EXPECT_EQ(system_.burstLightCount, 6u);
  EXPECT_EQ(system_.burstLights[0].position.x, 10.0f);
  EXPECT_EQ(system_.burstLights[0].colour, (Vector3{0.5f, 0.25f, 0.125f}));
  // Slot 3 is now the only weakest light, so the next one must land there and not in slot 0 again.
  system_.burstLights[3].intensity = 0.25f;
  system_.AddLight({11.0f}, {}, 1.0f);
  EXPECT_EQ(system_.burstLights[3].position.x, 11.0f);
}

// Nodes are inserted by brightness into a table of eight. Once it is full, a further node takes
// the last slot even when it is dimmer: in the second case 9 down to 2 fill the table, then 1
// replaces the 2.
TEST_F(TimedSystemTest, TheSceneLightTableKeepsTheBrightestFirst) {
  struct Case {
    std::vector<float> offered;
    std::vector<float> table;  // brightness, then x as the order offered
  } cases[] = {
      {{3, 5, 1}, {5, 3, 1, 0, 0, 0, 0, 0}},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1}, {9, 8, 7, 6, 5, 4, 3, 1}},
      {{2, 7, 7}, {7, 7, 2, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    list_.DeleteAll();
    for (size_t i = 0; i < c.offered.size(); ++i) AddNode(c.offered[i], static_cast<float>(i));
    StepTimedSystem(system_, 0.0f);
    std::vector<float> table;
    for (const auto& light : system_.sceneLights) table.push_back(light.brightness);
    // Slots past the offered nodes are filler whose brightness is not part of the contract, so the
    // local copy is zeroed before the comparison. What matters in them is the zero weight and
    // colour checked at the end.
    if (c.offered.size() < 8) {
      for (size_t i = c.offered.size(); i < 8; ++i) table[i] = 0.0f;  // fillers keep theirs
    }
    EXPECT_THAT(table, ElementsAreArray(c.table));
    EXPECT_EQ(system_.sceneLightCount, 8u);
  }
  // The later of two equal nodes goes first.
  EXPECT_EQ(system_.sceneLights[0].position.x, 2.0f);
  EXPECT_EQ(system_.sceneLights[1].position.x, 1.0f);
  // The last case offered three nodes, so slot 3 is the first filler. With zero weight and colour
  // it adds nothing, although the lighting sums all eight slots.
  EXPECT_EQ(system_.sceneLights[3].weight, 0.0f);
  EXPECT_EQ(system_.sceneLights[3].colour, (Vector3{}));
}

TEST_F(TimedSystemTest, TheClockMovesOnlyForwardAndNeverByANaN) {
  TimedSprite& s = AddSprite({0.0f, 0.0f, 0.0f});
  s.velocity = {1.0f, 0.0f, 0.0f};
  s.decayRate = 0.25f;
  system_.AddLight({}, {}, 2.0f);
  struct Step {
    float now;
    float x;
    // Traced from time 0: the step to 1 moves the sprite by 1, the repeat by 0, and the step back
    // to 0.5 moves nothing but does set the clock back. NaN changes neither, so the step to 1.5
    // covers a full second and x becomes 2.
    float lastTime;
  } steps[] = {{1.0f, 1.0f, 1.0f},
               {1.0f, 1.0f, 1.0f},
               {0.5f, 1.0f, 0.5f},
               {kNaN, 1.0f, 0.5f},
               {1.5f, 2.0f, 1.5f}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.now);
    StepTimedSystem(system_, step.now);
    ASSERT_EQ(system_.elements.count, 1);
    EXPECT_EQ(system_.elements.data[0].position.x, step.x);
    EXPECT_EQ(system_.lastTime, step.lastTime);
  }
  // Two seconds have passed in all, so life is 1 - 2 x 0.25 = 0.5 and the light's intensity 1 - 2
  // x 0.5 = 0. A light is removed only below zero, which takes the further quarter second.
  EXPECT_EQ(system_.elements.data[0].life, 0.5f);
  EXPECT_EQ(system_.burstLights[0].intensity, 0.0f);  // exactly 0 stays
  ASSERT_EQ(system_.burstLightCount, 1u);
  StepTimedSystem(system_, 1.75f);
  EXPECT_EQ(system_.burstLightCount, 0u);
}

// The order inside the step matters: the old sprite and light go first and the queue is drained
// afterwards, so exactly the two requested sprites remain. The clock ends at the reset time 7, not
// at the 0 passed in.
TEST_F(TimedSystemTest, AResetEmptiesTheSpritesAndLightsThenDrainsTheQueue) {
  AddSprite({});
  system_.AddLight({}, {}, 1.0f);
  system_.useAlternateTexture = 1;
  system_.resetPending = 1;
  system_.resetTime = 7.0f;
  system_.QueueSpawn(kSpawnSphere, {}, 0.0f, 2);
  StepTimedSystem(system_, 0.0f);
  EXPECT_EQ(system_.lastTime, 7.0f);
  EXPECT_EQ(system_.burstLightCount, 0u);
  EXPECT_EQ(system_.useAlternateTexture, 0);
  EXPECT_EQ(system_.resetPending, 0);
  EXPECT_EQ(system_.elements.count, 2);  // the queued requests, aged by this step's dt
}

// After one second the lives are 0, -9.5 and 0.5. Only the negative one is removed, and the last
// sprite takes its slot. Half a second later the first falls to -0.5 and goes too, leaving the
// third at 0.25.
TEST_F(TimedSystemTest, ASpriteAtLifeZeroStaysOneStepAndRemovalMovesTheLast) {
  AddSprite({1.0f, 0.0f, 0.0f}).decayRate = 1.0f;
  AddSprite({2.0f, 0.0f, 0.0f}, 0.5f).decayRate = 10.0f;
  AddSprite({3.0f, 0.0f, 0.0f}).decayRate = 0.5f;
  StepTimedSystem(system_, 1.0f);
  ASSERT_EQ(system_.elements.count, 2);
  EXPECT_EQ(system_.elements.data[0].life, 0.0f);
  EXPECT_EQ(system_.elements.data[1].position.x, 3.0f);  // moved into the hole, and moved on
  StepTimedSystem(system_, 1.5f);
  ASSERT_EQ(system_.elements.count, 1);
  EXPECT_EQ(system_.elements.data[0].position.x, 3.0f);
}

TEST_F(TimedSystemTest, LightingAndSortKeysComeFromTheLightsAndTheView) {
  const auto& md = md::Data();
  AddSprite({0.0f, 0.0f, 10.0f});
  AddSprite({0.0f, 0.0f, 20.0f});
  StepTimedSystem(system_, 0.0f);
  // No scene nodes: every channel 0.
  EXPECT_EQ(system_.elements.data[0].litColour, 0u);
  // Farther gives the smaller key.
  EXPECT_LT(system_.elements.data[1].sortKey, system_.elements.data[0].sortKey);
  // The depth is scaled, cut to an integer and then inverted bit by bit, which turns a larger
  // depth into a smaller key.
  EXPECT_EQ(system_.elements.data[0].sortKey,
            ~static_cast<uint32_t>(static_cast<int64_t>(10.0f * md.kLitSpriteDepthScale)));

  AddNode(1.0f, 0.0f, 0xFF804020u);
  // Puts the light exactly on sprite 0: at distance 0 the falloff factor is 1, so the sprite takes
  // the node's colour unchanged. 0xFF804020 splits into alpha 255, red 128, green 64 and blue 32.
  list_.Front()->drawPosition = {0.0f, 0.0f, 10.0f};
  StepTimedSystem(system_, 0.0f);
  const Vector4 gain{md.kLitSpriteColourGain[0], md.kLitSpriteColourGain[1],
                     md.kLitSpriteColourGain[2], md.kLitSpriteColourGain[3]};
  EXPECT_EQ(system_.elements.data[0].litColour,
            EncodeLitColour({128.0f / 255.0f, 64.0f / 255.0f, 32.0f / 255.0f, 1.0f}, gain));
}

// Each channel the plain sum over the eight table entries in their order, then limited to 0..1,
// scaled by 255 and the gain and rounded half to even, as the console's loop makes it.
uint32_t ReferenceLitColour(const TimedSystem& system, const Vector3& p) {
  const auto& md = md::Data();
  float sum[4] = {};
  for (const TimedSystem::SceneLight& light : system.sceneLights) {
    const float dx = p.x - light.position.x;
    const float dy = p.y - light.position.y;
    const float dz = p.z - light.position.z;
    // Falls from 1 at the light itself towards 0 with the square of the distance, and the
    // denominator cannot reach zero while the falloff constant is not negative.
    const float a = 1.0f / (1.0f + md.kLitSpriteFalloff * (dx * dx + dy * dy + dz * dz));
    // Float addition depends on its order, and the results are compared for equality, so the
    // entries are added one by one from slot 0 up.
    sum[0] = sum[0] + a * light.colour.x;
    sum[1] = sum[1] + a * light.colour.y;
    sum[2] = sum[2] + a * light.colour.z;
    sum[3] = sum[3] + a * light.weight;
  }
  uint32_t channels[4];
  for (int c = 0; c < 4; ++c) {
    const float scaled = 255.0f * std::clamp(sum[c], 0.0f, 1.0f) * md.kLitSpriteColourGain[c];
    // Written as a negated comparison so that a NaN, which passes through the clamp, ends as 0 and
    // never reaches the integer conversion.
    channels[c] = !(scaled > 0.0f)  ? 0u
                  : scaled > 255.0f ? 255u
                                    : static_cast<uint32_t>(std::nearbyint(scaled));
  }
  // Packs alpha, red, green and blue from the top byte down, the same layout as the node colours.
  return channels[3] << 24 | channels[0] << 16 | channels[1] << 8 | channels[2];
}

TEST_F(TimedSystemTest, EverySpriteIsLitAsThePlainSumOverTheTableGivesIt) {
  // Ten nodes, so the table holds the eight brightest, with colours that saturate where several
  // overlap and fall off to a few units apart.
  const uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u, 0xFFFFFFFFu,
                              0xFF102030u, 0xFFC08040u, 0xFF010101u, 0xFF7F7F7Fu, 0xFFFFFF00u};
  for (int i = 0; i < 10; ++i) {
    AddNode(static_cast<float>(i % 4) + 0.5f, static_cast<float>(3 * i), colours[i]);
  }
  const Vector3 positions[] = {
      {0.0f, 0.0f, 0.0f},   {3.0f, 0.0f, 0.0f},  {4.5f, 0.25f, -0.5f}, {13.5f, 0.0f, 0.0f},
      {1.0e3f, 0.0f, 0.0f}, {-7.0f, 2.0f, 1.0f}, {26.9f, -0.1f, 0.1f}, {1.0e19f, 0.0f, 0.0f},
      {kNaN, 0.0f, 0.0f},   {0.1f, 0.2f, 0.3f},  {9.0f, 9.0f, 9.0f},   {18.0f, 0.0f, 0.001f},
  };
  // Seven rounds, each shifted 0.37 further along x, give 7 x 12 = 84 sprites at varied distances
  // from the lights. A NaN position stays NaN and must come out as 0 in all channels.
  for (int i = 0; i < 7; ++i) {
    for (const Vector3& p : positions) {
      AddSprite({p.x + 0.37f * static_cast<float>(i), p.y, p.z});
    }
  }
  // Time 0 means the sprites are lit without moving, so the positions read afterwards are the ones
  // the lighting used.
  StepTimedSystem(system_, 0.0f);
  ASSERT_EQ(system_.elements.count, 7 * static_cast<int32_t>(std::size(positions)));
  for (int32_t i = 0; i < system_.elements.count; ++i) {
    const TimedSprite& s = system_.elements.data[i];
    EXPECT_EQ(s.litColour, ReferenceLitColour(system_, s.position)) << "sprite " << i;
  }
}

TEST(EncodeLitColourTest, RoundsAndLimitsEachChannel) {
  EXPECT_EQ(EncodeLitColour({1.0f, 0.5f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}), 0xFFFF8000u);
  // Red 2.0 is limited to 255, while -1 and NaN give 0. Alpha is 255 x 0.5 x 0.5 = 63.75, which
  // rounds to 64, or 0x40.
  EXPECT_EQ(EncodeLitColour({2.0f, -1.0f, kNaN, 0.5f}, {1.0f, 1.0f, 1.0f, 0.5f}), 0x40FF0000u);
}

TEST(CopyFloatRecordTest, CopiesEveryField) {
  TimedSprite source;
  // Relies on the record starting with twelve consecutive floats. They get 1 to 12 and the other
  // four fields 13 to 16, so a skipped or swapped field shows in the byte comparison.
  float* f = &source.position.x;
  for (int i = 0; i < 12; ++i) f[i] = static_cast<float>(i + 1);
  source.litColour = 13;
  source.sortKey = 14;
  source.at56 = 15;
  source.at60 = 16;
  TimedSprite copy;
  CopyFloatRecord(&copy, source);
  EXPECT_EQ(std::memcmp(&copy, &source, sizeof(TimedSprite)), 0);
}

// Rendering on the recording device, which keeps the buffers' contents and the constants.
class TimedSystemRenderTest : public TimedSystemTest {
 protected:
  void SetUp() override {
    TimedSystemTest::SetUp();
    device_ = loom::gpu::CreateDevice(loom::gpu::DeviceConfig{});
    Display().device = device_.get();
    for (auto*& buffer : system_.vertexBuffers) {
      buffer = loom::gpu::D3DDevice_CreateVertexBuffer(device_.get(), 4096 * kLitSpriteBytes, 0, 0);
    }
    Game().viewProjectionMatrix = Matrix::Identity();
  }
  void TearDown() override {
    // The display targets hold a raw pointer to the device, so they are cleared before the
    // fixture's members, the device among them, are destroyed.
    Display() = DisplayTargets{};
    TimedSystemTest::TearDown();
  }
  // Locks just the first sprite's bytes. The pointer is read after the unlock, which works because
  // the recording device keeps the buffer's contents.
  const float* Vertices(uint32_t buffer) {
    auto* p = static_cast<const float*>(
        loom::gpu::D3DVertexBuffer_Lock(system_.vertexBuffers[buffer], 0, kLitSpriteBytes, 0));
    loom::gpu::D3DVertexBuffer_Unlock(system_.vertexBuffers[buffer]);
    return p;
  }
  size_t Calls(CallId id) { return device_->log().Of(id).size(); }

  std::unique_ptr<loom::gpu::D3DDevice> device_;
};

// With nothing to draw, Render must return before it touches the device and must not move on to
// the next buffer.
TEST_F(TimedSystemRenderTest, NoSpritesTouchNothing) {
  device_->log().Clear();
  system_.Render();
  EXPECT_TRUE(device_->log().Snapshot().empty());
  EXPECT_EQ(system_.currentBuffer, 0u);
}

TEST_F(TimedSystemRenderTest, OneSpriteFacesTheCameraWithItsColoursAndCorners) {
  const auto& md = md::Data();
  // A full turn, 2 pi as a float, must give the same corners as no turn, within the tolerance.
  for (const float angle : {0.0f, 6.28318548f}) {
    SCOPED_TRACE(angle);
    system_.elements.count = 0;
    TimedSprite& s = AddSprite({1.0f, 2.0f, 3.0f});
    s.angle = angle;
    s.litColour = 0x11223344u;
    // Read before Render, which moves the index on to the next buffer.
    const uint32_t buffer = system_.currentBuffer;
    system_.Render();
    const float* v = Vertices(buffer);
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const Vector4 gain{md.kLitSpriteColourGain[0], md.kLitSpriteColourGain[1],
                       md.kLitSpriteColourGain[2], md.kLitSpriteColourGain[3]};
    for (int k = 0; k < 4; ++k) {
      // A vertex takes seven 4-byte slots: position, two packed colours and a texture coordinate.
      // At full life the birth size 2 applies, so corner 0 lies at (1 - 2, 2 - 2, 3) = (-1, 0, 3).
      const float* vertex = v + 7 * k;
      EXPECT_NEAR(vertex[0], 1.0f + 2.0f * corners[k][0], 1e-5f) << k;
      EXPECT_NEAR(vertex[1], 2.0f + 2.0f * corners[k][1], 1e-5f) << k;
      EXPECT_NEAR(vertex[2], 3.0f, 1e-5f) << k;
      uint32_t c0 = 0;
      uint32_t c1 = 0;
      // The colour slots hold packed bits rather than numbers, so they are copied out bytewise.
      std::memcpy(&c0, vertex + 3, 4);
      std::memcpy(&c1, vertex + 4, 4);
      EXPECT_EQ(c0, EncodeLitColour(system_.birthColour, gain));
      EXPECT_EQ(c1, 0x11223344u);
      EXPECT_EQ(vertex[5], uv[k][0]);
      EXPECT_EQ(vertex[6], uv[k][1]);
    }
  }
}

TEST_F(TimedSystemRenderTest, ADeadSpriteDrawsAtItsDeathSizeAndTransparent) {
  AddSprite({}, 0.0f);
  system_.Render();
  const float* v = Vertices(0);
  EXPECT_NEAR(v[0], -1.0f, 1e-6f);  // death size 1
  uint32_t c0 = 0;
  std::memcpy(&c0, v + 3, 4);
  EXPECT_EQ(c0 >> 24, 0u);
}

TEST_F(TimedSystemRenderTest, ConstantsCarryTheViewAmbientAndOnlyLiveLights) {
  const auto& md = md::Data();
  AddSprite({});
  system_.Render();
  // A reference to the device's live state, so the checks after the second Render see the new
  // constants. Register r starts at index 4r.
  const auto& c = device_->state().vertexConstants;
  EXPECT_EQ(c[0], 1.0f);  // the view-projection's first row
  EXPECT_EQ(c[16], md.kLitSpriteAmbientLevel);
  EXPECT_EQ(c[19], md.kLitSpriteAmbientAlpha);
  // Registers 8 to 13 and 16 to 21 hold one entry for each of the six light slots; unused ones
  // must be written as zero.
  for (int r = 8; r < 14; ++r) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(c[4 * r + j], 0.0f) << r;
  }
  for (int r = 16; r < 22; ++r) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(c[4 * r + j], 0.0f) << r;
  }
  system_.AddLight({1.0f, 2.0f, 3.0f}, {0.5f, 0.25f, 0.125f}, 4.0f);
  system_.Render();
  // The duration 4 arrives as its reciprocal 0.25 in the fourth component of register 8, and the
  // starting intensity 1 in that of register 16. Register 9, the second slot, stays zero.
  EXPECT_EQ(c[4 * 8 + 3], 0.25f);
  EXPECT_EQ(c[4 * 16 + 0], 0.5f);
  EXPECT_EQ(c[4 * 16 + 3], 1.0f);
  EXPECT_EQ(c[4 * 9 + 3], 0.0f);
}

TEST_F(TimedSystemRenderTest, BuffersTurnZeroOneTwoZeroAndTheAlternateTextureBinds) {
  AddSprite({});
  device_->log().Clear();
  std::vector<const loom::gpu::D3DVertexBuffer*> sources;
  for (int frame = 0; frame < 4; ++frame) {
    system_.Render();
    sources.push_back(device_->state().streamSource);
  }
  const auto& b = system_.vertexBuffers;
  EXPECT_THAT(sources, ElementsAre(b[0], b[1], b[2], b[0]));
  EXPECT_EQ(Calls(CallId::kDrawVertices), 4u);
  EXPECT_EQ(device_->log().Of(CallId::kDrawVertices)[0].args[2], 4u);
  // The recording device only keeps the pointers.
  system_.primaryTexture = reinterpret_cast<loom::gpu::D3DTexture*>(0x10);
  system_.alternateTexture = reinterpret_cast<loom::gpu::D3DTexture*>(0x20);
  system_.Render();
  EXPECT_EQ(static_cast<const void*>(device_->state().textures[0]), system_.primaryTexture);
  system_.useAlternateTexture = 1;
  system_.Render();
  EXPECT_EQ(static_cast<const void*>(device_->state().textures[0]), system_.alternateTexture);
  // Unbinds the made-up pointer so that the device does not still hold it when it is destroyed.
  device_->SetTexture(0, nullptr);
}

TEST_F(TimedSystemRenderTest, AFailedLockDrawsNothingButTheBuffersStillTurn) {
  AddSprite({});
  device_->log().Clear();
  // Makes the vertex buffer lock fail, so Render has nowhere to write its vertices; it must skip
  // the draw yet still advance the buffer index from 0 to 1.
  device_->PlantFailure(CallId::kVertexBufferLock);
  system_.Render();
  EXPECT_EQ(Calls(CallId::kDrawVertices), 0u);
  EXPECT_EQ(system_.currentBuffer, 1u);
}

}  // namespace
}  // namespace game
