// The spark mesh: its buffers in turn, the step's motion, removal and emission, the vertices it
// writes, the element pool, and the shared random direction and axis rotation.
#include "game/render/triple_buffered_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/render/random_vector.h"
#include "runtime/gpu/call_log.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/render/render_fixture.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using gpu::CallId;

// The game generator's next value after `seed`.
uint32_t NextSeed(uint32_t seed) { return (seed + 99923u) * 72649u; }

// Runs each test on a mesh with room for 64 primaries and 64 embers, a fake device whose calls are
// logged, and a known generator seed. The tests write into the mesh's arrays directly where the
// pool offers no way in.
class SparkMeshTest : public testing::RenderTest {
 protected:
  // The order matters: the base set-up comes first, then the device goes into Display(), and only
  // then is the mesh created, since Create makes its vertex buffers on that device. The fixed seed
  // makes every random draw predictable through NextSeed.
  void SetUp() override {
    RenderTest::SetUp();
    Display().device = gpu::CreateDevice({}).release();  // the fixture's tear-down deletes it
    device_ = Display().device;
    RandomSeed() = 12345;
    mesh_.Create(kCapacity);
  }

  // Takes the next slot from the pool and overwrites the whole element. The returned reference
  // points into the primaries array, so after a step that removes sparks the same slot may hold a
  // different one.
  SparkElement& AddPrimary(Vector3 position, Vector3 velocity, float life, float rate) {
    SparkElement* s = ElementPool48::Alloc(&mesh_);
    EXPECT_NE(s, nullptr);
    *s = SparkElement{position, life, velocity, rate, {1.0f, 0.5f, 0.25f, 1.0f}};
    return *s;
  }
  // Fills the embers so a step emits none (and draws only the one number per primary).
  void FillEmbers() {
    // These embers have a decay rate of 0 and a life of 1, so they don't age and the list stays
    // full however long the step is.
    while (mesh_.secondaryCount < mesh_.secondaryCapacity) {
      mesh_.secondaries[mesh_.secondaryCount++] = SparkElement{{}, 1.0f, {}, 0.0f, {}};
    }
  }
  // The embers a primary sheds in a step of dt for the generator's next draw.
  static uint32_t Emissions(float dt, uint32_t seed) {
    // Repeats the mesh's own formula: dt times the emission constant, divided by a unit that
    // depends on the draw, with the fraction cut off. A step worth 3.5 units therefore gives 3
    // embers and one worth 0.5 gives none.
    const auto& md = md::Data();
    const float u = static_cast<float>(NextSeed(seed));
    return static_cast<uint32_t>((dt * md.kSparkEmission) /
                                 (u * md.kSparkEmissionScale + md.kSparkEmissionBase));
  }

  static constexpr uint32_t kCapacity = 64;
  gpu::D3DDevice* device_ = nullptr;
  TripleBufferedMesh mesh_;
};

TEST_F(SparkMeshTest, CreateMakesThreeBuffersForEverySparkAndStartsEmpty) {
  EXPECT_EQ(mesh_.primaryCapacity, kCapacity);
  EXPECT_EQ(mesh_.secondaryCapacity, kCapacity);
  EXPECT_EQ(mesh_.primaryCount + mesh_.secondaryCount + mesh_.drawnVertexCount, 0u);
  EXPECT_EQ(mesh_.currentBuffer, 0u);
  EXPECT_EQ(mesh_.lastTime, 0.0f);
  for (gpu::D3DVertexBuffer* buffer : mesh_.vertexBuffers) {
    ASSERT_NE(buffer, nullptr);
    // A vertex takes 20 bytes and each buffer must hold both lists when full, hence 40 bytes per
    // unit of capacity: 40 x 64 = 2560.
    EXPECT_EQ(buffer->length, 40u * kCapacity);
  }
  EXPECT_NE(mesh_.vertexBuffers[0], mesh_.vertexBuffers[1]);
  EXPECT_NE(mesh_.vertexBuffers[1], mesh_.vertexBuffers[2]);
}

TEST_F(SparkMeshTest, ARefusedBufferIsADamagedDisc) {
  // The statement runs in a child process, so the planted failure and the exit leave this
  // process's device and mesh untouched.
  EXPECT_EXIT(
      {
        testing::LogToStderrForDeathTest();
        device_->PlantFailure(CallId::kCreateVertexBuffer, 2);
        TripleBufferedMesh mesh;
        mesh.Create(8);
      },
      testing::EndedWithFailureStatus, testing::RegexEscape(md::Data().kSparkMeshMessage));
}

TEST_F(SparkMeshTest, FillTakesTheBuffersInTurnAndDrawUsesTheOneFilledLast) {
  AddPrimary({1, 2, 3}, {}, 1.0f, 0.0f);
  // Create leaves currentBuffer at 0 and Fill moves on before it writes, so the first buffer
  // filled is 1 and the index wraps to 0 on the third round.
  const uint32_t expected[] = {1, 2, 0, 1};
  for (uint32_t round = 0; round < 4; ++round) {
    mesh_.Fill();
    EXPECT_EQ(mesh_.currentBuffer, expected[round]) << round;
    // Drops whatever Fill logged, so the counts below belong to Draw alone.
    device_->log().Clear();
    mesh_.Draw();
    const auto streams = device_->log().Of(CallId::kSetStreamSource);
    ASSERT_EQ(streams.size(), 1u);
    // The log keeps pointers as 64-bit integers, so the buffer is compared by address. The next
    // two arguments are the offset 0 and the 20-byte stride of one vertex.
    EXPECT_EQ(streams[0].args[1], reinterpret_cast<uint64_t>(mesh_.vertexBuffers[expected[round]]));
    EXPECT_EQ(streams[0].args[2], 0u);
    EXPECT_EQ(streams[0].args[3], 20u);
    const auto draws = device_->log().Of(CallId::kDrawVertices);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], gpu::kPointList);
    EXPECT_EQ(draws[0].args[1], 0u);
    EXPECT_EQ(draws[0].args[2], 1u);
  }
  // Empty: the buffer still advances; nothing is drawn. A reset keeps the buffer drawn last.
  mesh_.Reset(3.0f);
  // The four rounds ended on buffer 1. Reset leaves that index alone, so the empty Fill below
  // moves it to 2.
  EXPECT_EQ(mesh_.currentBuffer, 1u);
  EXPECT_EQ(mesh_.lastTime, 3.0f);
  mesh_.Fill();
  EXPECT_EQ(mesh_.currentBuffer, 2u);
  EXPECT_EQ(mesh_.drawnVertexCount, 0u);
  device_->log().Clear();
  mesh_.Draw();
  EXPECT_TRUE(device_->log().Snapshot().empty());
}

TEST_F(SparkMeshTest, FillWritesPrimariesThenFadingEmbers) {
  AddPrimary({1, 2, 3}, {}, 0.75f, 0.0f);
  AddPrimary({4, 5, 6}, {}, 0.5f, 0.0f);
  // Written straight into the array because the pool only hands out primaries. Its life of 0.5 is
  // what the colour and size checks below depend on.
  mesh_.secondaries[0] = SparkElement{{7, 8, 9}, 0.5f, {}, 0.0f, {1.0f, 0.5f, 0.0f, 1.0f}};
  mesh_.secondaryCount = 1;
  mesh_.Fill();
  EXPECT_EQ(mesh_.drawnVertexCount, 3u);
  // Locks the buffer Fill wrote last to read the vertices back. The two primaries come first, in
  // the order they were added, and the ember follows at index 2.
  const auto* v = static_cast<const PointSpriteVertex*>(
      gpu::D3DVertexBuffer_Lock(mesh_.vertexBuffers[mesh_.currentBuffer], 0, 0, 0));
  const float primarySize = md::Data().kSparkPointSize;
  EXPECT_EQ(v[0].x, 1.0f);
  EXPECT_EQ(v[0].z, 3.0f);
  EXPECT_EQ(v[0].colour, EncodeSparkColour({1.0f, 0.5f, 0.25f, 1.0f}));  // life does not fade it
  EXPECT_EQ(v[0].size, primarySize);
  EXPECT_EQ(v[1].y, 5.0f);
  EXPECT_EQ(v[1].size, primarySize);
  EXPECT_EQ(v[2].x, 7.0f);
  // An ember's four channels, alpha included, are multiplied by its life: {1, 0.5, 0, 1} x 0.5 =
  // {0.5, 0.25, 0, 0.5}.
  EXPECT_EQ(v[2].colour, EncodeSparkColour({0.5f, 0.25f, 0.0f, 0.5f}));
  EXPECT_EQ(v[2].size, 2.0f);  // 1 + 2 x life

  // A lock that gives nothing leaves the buffer as it was and still counts the sparks.
  const uint32_t before = mesh_.currentBuffer;
  device_->PlantFailure(CallId::kVertexBufferLock);
  AddPrimary({}, {}, 1.0f, 0.0f);
  mesh_.Fill();
  EXPECT_EQ(mesh_.currentBuffer, (before + 1) % 3);
  // Three primaries and one ember. The count comes from the lists, so it is 4 although no vertex
  // could be written.
  EXPECT_EQ(mesh_.drawnVertexCount, 4u);
}

TEST(SparkColour, ChannelsRoundAndClampThroughTheFloatEncoding) {
  md::LoadSynthetic();
  struct Case {
    float value;
    uint32_t byte;
  };
  // Channels are scaled by 255 and rounded to the nearest: 0.5 gives 127.5 and so 128, 0.25 gives
  // 63.75 and so 64. Values outside 0 to 1 stop at the ends, and a NaN must come out as 0.
  const Case cases[] = {
      {0.0f, 0},  {1.0f, 255}, {0.5f, 128},        {0.25f, 64},
      {-0.5f, 0}, {1.5f, 255}, {1.0f / 255.0f, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Each channel is tested alone with the other three at 0, which also pins its place in the
    // word: the first goes to bits 16-23, the second to 8-15, the third to 0-7 and the fourth to
    // 24-31.
    EXPECT_EQ(EncodeSparkColour({c.value, 0, 0, 0}), c.byte << 16);
    EXPECT_EQ(EncodeSparkColour({0, c.value, 0, 0}), c.byte << 8);
    EXPECT_EQ(EncodeSparkColour({0, 0, c.value, 0}), c.byte);
    EXPECT_EQ(EncodeSparkColour({0, 0, 0, c.value}), c.byte << 24);
  }
}

TEST_F(SparkMeshTest, PrimariesFallUnderGravityAndDrag) {
  const auto& md = md::Data();
  FillEmbers();
  mesh_.Reset(1.0f);
  AddPrimary({1, 2, 3}, {4, 5, 6}, 1.0f, 0.5f);
  mesh_.Step(1.5f);
  // Reset set the clock to 1.0 and the step goes to 1.5. At a decay rate of 0.5 the life falls by
  // 0.25, to 0.75.
  const float dt = 0.5f;
  const float keep = 1.0f - md.kSparkDragPrimary * dt;
  const SparkElement& s = mesh_.primaries[0];
  EXPECT_EQ(s.life, 0.75f);
  EXPECT_EQ(s.velocity.x, 4.0f * keep);
  // Gravity is added before drag scales the velocity, and the position then moves by the new
  // velocity, not the old one. The comparisons are exact, so a change in the order of these
  // operations shows up here.
  EXPECT_EQ(s.velocity.y, (5.0f + md.kSparkGravity * dt) * keep);
  EXPECT_EQ(s.position.y, 2.0f + s.velocity.y * dt);
  EXPECT_EQ(s.position.z, 3.0f + s.velocity.z * dt);
  EXPECT_EQ(s.decayRate, 0.5f);
  EXPECT_EQ(mesh_.lastTime, 1.5f);

  // Time going back steps by nothing.
  const SparkElement before = s;
  // The elapsed time is held at 0 instead of going negative, but lastTime still takes the earlier
  // value, so the following step is measured from 0.25.
  mesh_.Step(0.25f);
  EXPECT_EQ(mesh_.lastTime, 0.25f);
  EXPECT_EQ(s.position.y, before.position.y);
  EXPECT_EQ(s.velocity.y, before.velocity.y);
  EXPECT_EQ(s.life, before.life);
}

TEST_F(SparkMeshTest, SparksDieBelowZeroAndTheLastTakesTheirPlaceInTheSamePass) {
  mesh_.secondaryCapacity = 0;             // no embers in this case
  AddPrimary({0, 0, 0}, {}, 0.5f, 0.5f);   // exactly 0 after one second: survives
  AddPrimary({1, 0, 0}, {}, 0.25f, 1.0f);  // below 0: dies
  AddPrimary({2, 0, 0}, {0, 10, 0}, 1.0f, 0.0f);
  // The first spark reaches exactly 0 and stays. The second drops to -0.75, the last is moved into
  // its slot, and that slot must then be stepped again; otherwise the moved spark would miss this
  // step's motion.
  mesh_.Step(1.0f);
  ASSERT_EQ(mesh_.primaryCount, 2u);
  EXPECT_EQ(mesh_.primaries[0].life, 0.0f);
  EXPECT_EQ(mesh_.primaries[1].position.x, 2.0f);
  EXPECT_NE(mesh_.primaries[1].position.y, 0.0f);  // the moved spark was stepped too
  EXPECT_EQ(mesh_.primaries[1].life, 1.0f);
  // Half a second more takes the first spark from 0 to -0.25, so the remaining one moves to slot
  // 0, its life still 1 because its decay rate is 0.
  mesh_.Step(1.5f);
  ASSERT_EQ(mesh_.primaryCount, 1u);
  EXPECT_EQ(mesh_.primaries[0].position.x, 2.0f);
  // Now 1 - 10 x 0.5 = -4, which removes the only spark left: the case where the last element is
  // also the one that dies.
  mesh_.primaries[0].decayRate = 10.0f;
  mesh_.Step(2.0f);
  EXPECT_EQ(mesh_.primaryCount, 0u);
}

TEST_F(SparkMeshTest, LongerStepsShedMoreEmbersWhichMoveInTheStepTheyAreBorn) {
  const auto& md = md::Data();
  const uint32_t seed = RandomSeed();
  // Pick step lengths from the draw so one sheds none, one a few.
  const float unit =
      static_cast<float>(NextSeed(seed)) * md.kSparkEmissionScale + md.kSparkEmissionBase;
  // Half a unit and three and a half units both lie far from a whole number, so float rounding
  // can't tip the ember count to its neighbour.
  const float shortStep = 0.5f * unit / md.kSparkEmission;
  const float longStep = 3.5f * unit / md.kSparkEmission;
  ASSERT_EQ(Emissions(shortStep, seed), 0u);
  const uint32_t n = Emissions(longStep, seed);
  ASSERT_EQ(n, 3u);

  AddPrimary({0, 10, 0}, {0, 1, 0}, 1.0f, 0.1f);
  mesh_.Step(shortStep);
  EXPECT_EQ(mesh_.secondaryCount, 0u);
  EXPECT_EQ(RandomSeed(), NextSeed(seed));  // the one draw of the rate

  // Puts the generator back so that the second run draws the same rate the step lengths were
  // worked out from.
  RandomSeed() = seed;
  // Sets the clock back to 0 as well as emptying the mesh. Without it the elapsed time would be
  // longStep less shortStep, and the ember count would no longer match n.
  mesh_.Reset(0.0f);
  AddPrimary({0, 10, 0}, {0, 1, 0}, 1.0f, 0.1f);
  mesh_.Step(longStep);
  ASSERT_EQ(mesh_.secondaryCount, n);
  // Per ember: two draws for the direction and one for the lifetime.
  uint32_t expectedSeed = NextSeed(seed);
  // One draw for the rate and 3 x 3 for the embers make ten in all, so the seed must stand exactly
  // there.
  for (uint32_t k = 0; k < 3 * n; ++k) expectedSeed = NextSeed(expectedSeed);
  EXPECT_EQ(RandomSeed(), expectedSeed);
  const SparkElement& parent = mesh_.primaries[0];
  for (uint32_t k = 0; k < n; ++k) {
    const SparkElement& e = mesh_.secondaries[k];
    SCOPED_TRACE(k);
    EXPECT_EQ(e.colour, parent.colour);
    EXPECT_LT(e.life, 1.0f);  // already aged by the step it was born in
    EXPECT_NE(e.position.y, parent.position.y);
    // The decay rate is the reciprocal of the lifetime in seconds, so inverting it recovers the
    // lifetime drawn.
    const float lifetime = 1.0f / e.decayRate;
    EXPECT_GE(lifetime, md.kSparkLifeBase);
    // The largest 32-bit draw rounds up to 2^32 when converted to float, so the upper bound itself
    // can be reached.
    EXPECT_LE(lifetime, md.kSparkLifeBase + md.kSparkLifeScale * 4294967296.0f);
  }
}

TEST_F(SparkMeshTest, EmbersPastTheCapacityAreDroppedWithoutDraws) {
  FillEmbers();
  AddPrimary({}, {}, 1.0f, 0.0f);
  const uint32_t seed = RandomSeed();
  mesh_.Step(100.0f);  // would shed thousands
  EXPECT_EQ(mesh_.secondaryCount, kCapacity);
  // Only the draw for the rate is used. An ember that finds no room must not take its three draws,
  // or a full mesh would shift every later random number.
  EXPECT_EQ(RandomSeed(), NextSeed(seed));
}

TEST_F(SparkMeshTest, ThePoolHandsOutPrimariesUntilFull) {
  for (uint32_t i = 0; i < kCapacity; ++i) {
    // The pool gives out slots in array order, so the i-th call returns the address of element i.
    // Once full it returns null and leaves the count at 64.
    ASSERT_EQ(ElementPool48::Alloc(&mesh_), &mesh_.primaries[i]);
  }
  EXPECT_EQ(ElementPool48::Alloc(&mesh_), nullptr);
  EXPECT_EQ(mesh_.primaryCount, kCapacity);
}

TEST(RandomVector, TwoDrawsGiveTheAnglesOfTheDirection) {
  md::LoadSynthetic();
  RandomSeed() = 777;
  const uint32_t u1 = NextSeed(777);
  const uint32_t u2 = NextSeed(u1);
  const Vector4 v = NextRandomVector();
  EXPECT_EQ(RandomSeed(), u2);
  const double pi = 3.14159265358979;
  // Multiplying by 2^-32 maps a draw into 0 to 1, and taking off 0.5 before scaling by pi gives an
  // angle from -pi/2 to pi/2. The first draw sets phi and the second theta, so swapping them
  // changes the result.
  const double phi = pi * (u1 * 0x1p-32 - 0.5);
  const double theta = pi * (u2 * 0x1p-32 - 0.5);
  const double delta = pi * 0.25;
  // The polynomials are within 2e-4 of the functions inside a quarter turn.
  EXPECT_NEAR(v.x, std::sin(theta) * std::cos(phi), 5e-4);
  // Two factors, each off by up to 2e-4 and no larger than 1 in size, give a product off by about
  // 4e-4, hence the tolerance of 5e-4.
  EXPECT_NEAR(v.y, std::sin(phi) * std::sin(theta), 5e-4);
  EXPECT_NEAR(v.z, std::sin(delta) * std::cos(theta), 5e-4);
  // Delta is fixed at pi/4, so this component is about 0.5 whatever was drawn.
  EXPECT_NEAR(v.w, std::sin(delta) * std::cos(delta), 5e-4);
}

TEST(AxisRotation, QuarterTurnsTakeAxesToAxesForRowVectors) {
  md::LoadSynthetic();
  const float quarter = md::Data().kAngleScales[0];
  struct Case {
    const char* what;
    Vector4 axis;
    Vector3 in, out;
  };
  // The three cases follow the cycle x to y, y to z, z to x. A transposed matrix would turn the
  // other way, giving (0, -1, 0) in the first case, so the signs settle the direction.
  const Case cases[] = {{"about z", {0, 0, 1, 0}, {1, 0, 0}, {0, 1, 0}},
                        {"about x", {1, 0, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                        {"about y", {0, 1, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix m;
    BuildAxisRotationMatrix(&m, {quarter, quarter, quarter, quarter}, c.axis);
    // Multiplies a row vector by the matrix, so each output component sums down a column. The
    // fourth row and column must add no translation or projection.
    const Vector3 r{c.in.x * m.m[0][0] + c.in.y * m.m[1][0] + c.in.z * m.m[2][0],
                    c.in.x * m.m[0][1] + c.in.y * m.m[1][1] + c.in.z * m.m[2][1],
                    c.in.x * m.m[0][2] + c.in.y * m.m[1][2] + c.in.z * m.m[2][2]};
    EXPECT_NEAR(r.x, c.out.x, 1e-3);
    EXPECT_NEAR(r.y, c.out.y, 1e-3);
    EXPECT_NEAR(r.z, c.out.z, 1e-3);
    EXPECT_EQ(m.m[3][3], 1.0f);
    EXPECT_EQ(m.m[3][0] + m.m[3][1] + m.m[3][2] + m.m[0][3] + m.m[1][3] + m.m[2][3], 0.0f);
  }
  Matrix identity;
  // A zero angle must give exactly the identity, whatever the axis. This one is of unit length
  // (0.36 + 0.64 = 1) and lies off the main axes, so leftover cross terms would show.
  BuildAxisRotationMatrix(&identity, {}, {0.6f, 0.0f, 0.8f, 0.0f});
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(identity.m[r][c], r == c ? 1.0f : 0.0f);
  }
}

}  // namespace
}  // namespace game
