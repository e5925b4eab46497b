/*
 * Checks that the vertices ParticleWorkerStep writes do not depend on how the work is divided. The
 * tests fill the particle system's block table by hand, run the step over one or more shares, and
 * compare the output buffer with worked values or with the bytes of a reference run. The
 * references are a single pass over the sequence and the portable ParticleWorkerStepScalar, and
 * one test runs the four shares on real threads. The colour and rounding helpers are held against
 * a scalar form and the C++ library. Pseudo-random input comes from fixed seeds, so a failure
 * repeats.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include "bench/particle_bench_system.h"
#include "fireworks_fixture.h"
#include "game/fireworks/rotation.h"

namespace game {
namespace {

using testing::FireworksTest;
using testing::MakeEmitter;

class WorkerStepTest : public FireworksTest {
 protected:
  void SetUp() override {
    FireworksTest::SetUp();
    // With an identity view the quad corners lie along x and y, so expected positions can be
    // worked out by hand.
    system_->frameView.view = Matrix::Identity();
  }

  // Blocks of the given sizes whose particles carry their sequence number in x.
  void FillBlocks(std::initializer_list<uint32_t> sizes, Emitter* e) {
    // The number runs on from block to block: with sizes 2 and 3 the second block starts at x = 2.
    // A particle's x is therefore its place in the whole sequence, which is also the place of its
    // quad in the output.
    float number = 0.0f;
    for (uint32_t size : sizes) {
      ParticleBlock* block = system_->AllocateBlock();
      block->owner.Assign(e);
      for (uint32_t i = 0; i < size; ++i) {
        Particle& p = block->particles[i];
        // Life 1, spin angle 0 and a colour with every bit set.
        p = Particle{{number, 0, 0}, 1.0f, {}, 1.0f, {}, 0.0f, 0xFFFFFFFFu};
        number += 1.0f;
      }
      // Particles are written straight into the block, so both counts must be kept by hand. The
      // system's total is added to, not set, and the tests size their buffers from it.
      block->liveCount = size;
      system_->liveCount += size;
    }
  }

  ParticleVertex* Output() { return system_->vertexData[0]; }  // the buffer after index 2
};

// The shares run one after another into the same buffer without clearing, so what is checked is
// the union of their output.
TEST_F(WorkerStepTest, TheFourSharesCoverEveryParticleOnce) {
  for (const auto& blocks :
       {std::initializer_list<uint32_t>{5}, std::initializer_list<uint32_t>{2, 3},
        std::initializer_list<uint32_t>{128, 1, 7, 128}}) {
    // FillBlocks adds to the live count, so each layout has to start from a reset system.
    system_->Reset(0.0f);
    FillBlocks(blocks, MakeEmitter(0));
    const uint32_t live = system_->liveCount;
    // Four bytes of 0xFF read as a float are a NaN, which equals nothing, so a vertex that no
    // share writes fails the comparisons below.
    std::memset(Output(), 0xFF, size_t{live} * 4 * sizeof(ParticleVertex));
    for (const ParticleJob& job : kParticleJobs)
      ParticleWorkerStep(*system_, job.first, job.stride);
    for (uint32_t g = 0; g < live; ++g) {
      // Vertex 4g + 1 belongs to particle g: its centre x is g, pushed by -R + U = (-1, 1).
      EXPECT_FLOAT_EQ(Output()[g * 4 + 1].x, static_cast<float>(g) - 1.0f) << g;
      EXPECT_FLOAT_EQ(Output()[g * 4 + 1].y, 1.0f) << g;
    }
  }
}

// Each job starts at its own place in the block table and wraps round; together the four give
// the very bytes of one pass over the sequence in order.
TEST_F(WorkerStepTest, TheFourSharesGiveTheBytesOfOneInOrderPass) {
  // The layouts include a single particle, fewer than there are jobs, an empty block between two
  // others, and a table of ten blocks of mixed sizes.
  const std::vector<std::vector<uint32_t>> layouts = {
      {1}, {128, 128}, {3, 0, 5}, {7, 128, 1, 2, 128, 64, 5, 9, 128, 11, 13}};
  for (const auto& layout : layouts) {
    system_->Reset(0.0f);
    // A view turned about three axes gives corner offsets that are not round numbers, so equal
    // bytes mean the same arithmetic was done.
    MatrixFromPitchYawRoll(&system_->frameView.view, 0.3f, 0.7f, -0.4f);
    uint32_t seed = 7;
    // The seed is set again for each layout. The low eight bits are dropped because the low bits
    // of a generator modulo a power of two repeat after short periods.
    auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (size_t b = 0; b < layout.size(); ++b) {
      Emitter* e = MakeEmitter(0);
      // Blocks with an even index spin and the others do not, so one pass goes through both cases.
      e->spinRate = b % 2 == 0 ? 1.5f : 0.0f;
      e->startSize = 1.0f + static_cast<float>(b);
      e->endSize = 0.25f;
      // The 1.7 and -0.2 lie outside 0 to 1, so the colour clamp takes part in the comparison.
      e->colourRamp.AddKey(0.5f, {0.3f, 1.7f, -0.2f, 0.9f});
      ParticleBlock* block = system_->AllocateBlock();
      // An emitter that no block holds is deleted by the test itself.
      if (b != 2)
        block->owner.Assign(e);  // the third block has no emitter: no quads
      else
        delete e;
      for (uint32_t i = 0; i < layout[b]; ++i) {
        // Values in a braced list are evaluated left to right, so the draws from next() fall in a
        // fixed order. Life runs from 0 to 0.999 and the angle from -10 to 9.99.
        block->particles[i] = Particle{{float(next() % 97), float(i), -1.0f},
                                       float(next() % 1000) / 1000.0f,
                                       {},
                                       1.0f,
                                       {},
                                       float(next() % 2000) / 100.0f - 10.0f,
                                       next() * 257u};
      }
      block->liveCount = layout[b];
      // The block without an emitter is counted too, so its places are part of the compared range.
      // They stay zero in both runs.
      system_->liveCount += layout[b];
    }
    const size_t bytes = size_t{system_->liveCount} * 4 * sizeof(ParticleVertex);
    std::memset(Output(), 0, bytes);
    ParticleWorkerStep(*system_, 0, 1);
    // The reference is copied out because the four shares write to the same buffer next.
    const std::vector<uint8_t> inOrder(reinterpret_cast<uint8_t*>(Output()),
                                       reinterpret_cast<uint8_t*>(Output()) + bytes);
    // Without this second clearing, a particle missed by all four shares would still show the
    // first pass's bytes and compare equal.
    std::memset(Output(), 0, bytes);
    for (const ParticleJob& job : kParticleJobs)
      ParticleWorkerStep(*system_, job.first, job.stride);
    EXPECT_EQ(std::memcmp(Output(), inOrder.data(), bytes), 0) << layout.size() << " blocks";
  }
}

TEST_F(WorkerStepTest, EachJobWritesOnlyItsOwnParticles) {
  FillBlocks({2, 3}, MakeEmitter(0));
  // Five particles among four jobs: the first job takes two and the others one each. The sets do
  // not overlap and together hold 0 to 4.
  const std::vector<std::set<uint32_t>> expected = {{1, 4}, {0}, {3}, {2}};
  for (int job = 0; job < 4; ++job) {
    // Twenty vertices are five particles of four. Clearing before each job keeps the previous
    // job's quads out of this job's set.
    std::memset(Output(), 0, 20 * sizeof(ParticleVertex));
    ParticleWorkerStep(*system_, kParticleJobs[job].first, kParticleJobs[job].stride);
    std::set<uint32_t> written;
    for (uint32_t v = 0; v < 20; ++v) {
      // Colour 0 marks a vertex as untouched, and dividing by four turns a vertex index into its
      // particle: vertex 17 belongs to particle 4.
      if (Output()[v].colour != 0) written.insert(v / 4);
    }
    EXPECT_EQ(written, expected[job]) << job;
  }
}

TEST_F(WorkerStepTest, QuadsCarryTheBandSizeColourAndTextureParameter) {
  Emitter* e = MakeEmitter(0);
  e->startSize = 2.0f;
  e->endSize = 4.0f;
  e->startTexParam = 0.25f;
  e->endTexParam = 0.75f;
  e->spriteIndex = 3;
  e->spinRate = 0.0f;
  // Clearing first leaves the key added next as the ramp's only one, so the colour does not depend
  // on the particle's life.
  e->colourRamp.Clear();
  e->colourRamp.AddKey(1.0f, {1.0f, 0.5f, 2.0f, 0.25f});
  FillBlocks({1}, e);
  // The particle is changed after FillBlocks, which would otherwise overwrite these values.
  Particle& p = system_->blockTable[0]->particles[0];
  // The ramp's lanes are red, green, blue and alpha, while alpha is the top byte of the packed
  // colour. So 0x80 * 1 = 0x80, 0x40 * 0.5 = 0x20, 0x20 * 2 = 0x40 and 0xFF * 0.25 = 63.75,
  // rounded to 0x40.
  p.colour = 0xFF804020u;
  // Half of life gives the midpoints: size 3 between 2 and 4, and texture parameter 0.5 between
  // 0.25 and 0.75.
  p.life = 0.5f;
  p.spinAngle = 1.0f;  // ignored without a spin rate
  ParticleWorkerStep(*system_, 0, 1);
  const float band = md::Data().kSpriteBandHeight;
  const float us[4] = {0, 0, 1, 1};
  // Sprite 3 occupies the band from 3 to 4 band heights. The corners run (-,-), (-,+), (+,+),
  // (+,-), and v follows the sign of y.
  const float vs[4] = {3 * band, 4 * band, 4 * band, 3 * band};
  const float dx[4] = {-3, -3, 3, 3};
  const float dy[4] = {-3, 3, 3, -3};
  for (int k = 0; k < 4; ++k) {
    const ParticleVertex& v = Output()[k];
    EXPECT_FLOAT_EQ(v.x, dx[k]) << k;
    EXPECT_FLOAT_EQ(v.y, dy[k]) << k;
    EXPECT_EQ(v.u, us[k]);
    EXPECT_FLOAT_EQ(v.v, vs[k]);
    EXPECT_FLOAT_EQ(v.texParam, 0.5f);
    EXPECT_EQ(v.colour, 0x40802040u) << std::hex << v.colour;
  }
}

// The vector path against the portable one, byte for byte and nothing written past the quads:
// odd block sizes, every share, ramps of no key to eight, spinning and still emitters, and
// particles whose life or angle is out of range or not a number. Which operand's NaN a product
// passes on is the compiler's choice in either path, so two NaNs count as the same word.
TEST_F(WorkerStepTest, TheVectorPathGivesThePortableBytes) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<uint32_t> layout = {1, 3, 127, 128, 5, 99, 2};
  // Indexed by block number modulo 4, so the seven blocks get 0, 1, 3, 8, 0, 1 and 3 keys.
  const int keyCounts[] = {0, 1, 3, 8};
  MatrixFromPitchYawRoll(&system_->frameView.view, -1.1f, 0.2f, 2.5f);
  uint32_t seed = 11;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  auto fraction = [&] { return static_cast<float>(next() % 100000) / 100000.0f; };
  for (size_t b = 0; b < layout.size(); ++b) {
    Emitter* e = MakeEmitter(0);
    e->spinRate = b % 2 == 0 ? 0.75f : 1e-8f;  // the second is below the spin threshold
    e->startSize = 3.0f * fraction();
    // The end size lies between -0.5 and 0.5, so negative sizes are compared as well.
    e->endSize = fraction() - 0.5f;
    e->startTexParam = fraction();
    e->endTexParam = 2.0f * fraction();
    e->spriteIndex = static_cast<int32_t>(b);
    e->colourRamp.Clear();
    for (int k = 0; k < keyCounts[b % 4]; ++k) {
      e->colourRamp.AddKey(k == 1 ? 0.0f : 0.3f * fraction(),
                           {2.0f * fraction(), fraction(), 1.5f - fraction(), fraction()});
    }
    ParticleBlock* block = system_->AllocateBlock();
    block->owner.Assign(e);
    for (uint32_t i = 0; i < layout[b]; ++i) {
      const float specials[] = {nan, -0.25f, 1.5f, inf, -0.0f};
      // The first five of every seventeen particles take the special lives in turn: particle 0
      // gets NaN, particle 3 infinity, and particle 17 NaN again.
      const float life = i % 17 < 5 ? specials[i % 17] : fraction();
      // Every thirteenth particle has an extreme angle: infinity at 0 and 26, 1e7 at 13 and 39.
      // The rest lie between -20 and 20.
      const float angle = i % 13 == 0 ? (i % 2 == 0 ? inf : 1e7f) : 40.0f * fraction() - 20.0f;
      block->particles[i] = Particle{{100.0f * fraction(), -3.0f * fraction(), fraction()},
                                     life,
                                     {},
                                     1.0f,
                                     {},
                                     angle,
                                     next() * 263u};
    }
    block->liveCount = layout[b];
    system_->liveCount += layout[b];
  }
  // The quads and one vertex beyond them, from a buffer of a known pattern.
  const size_t bytes = (size_t{system_->liveCount} * 4 + 1) * sizeof(ParticleVertex);
  // Each run starts from the same pattern and returns a copy. Vertices outside the share must keep
  // the pattern, so a stray write by just one of the paths shows as a difference.
  auto run = [&](void (*step)(ParticleSystem&, uint32_t, uint32_t), uint32_t first,
                 uint32_t stride) {
    std::memset(Output(), 0xA5, bytes);
    step(*system_, first, stride);
    const auto* data = reinterpret_cast<const uint8_t*>(Output());
    return std::vector<uint8_t>(data, data + bytes);
  };
  std::vector<ParticleJob> shares(kParticleJobs.begin(), kParticleJobs.end());
  // Besides the four jobs, one share covers the whole sequence and one is the last of five, so a
  // stride other than 4 is tried too.
  shares.push_back({0, 0, 1});
  shares.push_back({0, 4, 5});
  auto isNaN = [](uint32_t word) {
    // A NaN has all exponent bits set and a non-zero fraction. The shift drops sign and exponent,
    // so infinity, 0x7F800000, leaves 0 and is not taken for a NaN.
    return (word & 0x7F800000u) == 0x7F800000u && (word << 9) != 0;
  };
  for (const ParticleJob& share : shares) {
    const auto vector = run(ParticleWorkerStep, share.first, share.stride);
    const auto scalar = run(ParticleWorkerStepScalar, share.first, share.stride);
    size_t differing = 0;
    for (size_t at = 0; at < bytes; at += 4) {
      uint32_t a;
      uint32_t b;
      std::memcpy(&a, &vector[at], 4);
      std::memcpy(&b, &scalar[at], 4);
      // A packed colour can look like a NaN, as 0xFFFFFFFF does, so colour words get no allowance
      // and must match exactly.
      const bool colourWord = at % sizeof(ParticleVertex) == offsetof(ParticleVertex, colour);
      if (a != b && (colourWord || !isNaN(a) || !isNaN(b))) ++differing;
    }
    EXPECT_EQ(differing, 0u) << "share " << share.first << " of " << share.stride;
  }
}

// The benchmark's 70,000 particles on four threads at once give the single worker's bytes, in
// the first frame and after a step has moved and turned them.
TEST(WorkerStepThreadsTest, FourWorkersGiveOneWorkersBytesOnTheBenchmarkSystem) {
  auto system = bench::MakeFullParticleSystem();
  const size_t bytes = size_t{system->liveCount} * 4 * sizeof(ParticleVertex);
  ParticleVertex* out = system->vertexData[0];  // the buffer after output 2
  for (int frame = 0; frame < 2; ++frame) {
    std::memset(out, 0, bytes);
    ParticleWorkerStep(*system, 0, 1);
    const std::vector<uint8_t> one(reinterpret_cast<uint8_t*>(out),
                                   reinterpret_cast<uint8_t*>(out) + bytes);
    std::memset(out, 0, bytes);
    std::vector<std::thread> workers;
    for (const ParticleJob& job : kParticleJobs) {
      // The threads share the system and the output buffer without a lock, which relies on each
      // share writing only its own quads.
      workers.emplace_back([&system, job] { ParticleWorkerStep(*system, job.first, job.stride); });
    }
    // The buffer may be compared only once every worker has finished writing.
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(std::memcmp(out, one.data(), bytes), 0) << "frame " << frame;
    // The step comes after both runs of a frame, so the single worker and the four see the same
    // particles.
    system->frameView.time = 0.25f;
    system->Step();
  }
}

TEST(ModulateColourTest, RoundsAndClampsEachChannel) {
  EXPECT_EQ(ModulateColour(0xFF804020u, {1.0f, 0.5f, 2.0f, 0.25f}), 0x40802040u);
  // 0x80 * 3 is clamped to 0xFF and 0x80 * -1 to 0, while the two lanes of 1 keep 0x80.
  EXPECT_EQ(ModulateColour(0x80808080u, {3.0f, -1.0f, 1.0f, 1.0f}), 0x80FF0080u);
}

// The vector form against the scalar reference: halves round to even, NaN and infinities
// saturate as the scalar conversion does, and a sweep of ordinary values.
TEST(ModulateColourTest, TheVectorFormGivesTheScalarBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // With a channel of 255 the first row comes to about 2.5, 1.5 and 2.5, the halves where rounding
  // to even matters. In the second row a channel of 0 times an infinity is a further source of
  // NaN.
  const std::vector<std::array<float, 4>> ramps = {
      {0.5f / 255.0f * 5.0f, 1.5f / 255.0f, 2.5f / 255.0f, 1.0f},
      {nan, inf, -inf, -0.0f},
      {1e30f, -1e30f, 255.0f, 1.0f / 255.0f},
      {1.00196f, 0.998f, 0.5f, 0.50196f}};
  const uint32_t colours[] = {0u, 0xFFFFFFFFu, 0x01020305u, 0x80FF7F01u, 0x12345678u};
  for (const auto& ramp : ramps) {
    for (uint32_t colour : colours) {
      EXPECT_EQ(ModulateColour(colour, ramp), ModulateColourScalar(colour, ramp))
          << std::hex << colour << " " << ramp[0];
    }
  }
  uint32_t seed = 1;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float lane = static_cast<float>(seed >> 12) / 524288.0f - 1.0f;  // -1 .. 7
    const std::array<float, 4> ramp = {lane, lane * 0.5f, 1.0f - lane, lane * lane};
    // Stops at the first mismatch, so a broken conversion does not report thousands of failures.
    ASSERT_EQ(ModulateColour(seed, ramp), ModulateColourScalar(seed, ramp)) << i;
  }
}

TEST(ParticleNearbyIntTest, GivesTheLibraryRoundingSignOfZeroIncluded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // 0.49999997 would become 1 if rounding were done by adding a half and truncating. From 8388608,
  // which is 2 to the 23rd, floats have no fraction bits left, and 8388607.5 is the last tie below
  // it.
  const float cases[] = {0.0f,  -0.0f,   0.5f,        1.5f,       2.5f,       -0.5f,
                         -0.3f, -2.5f,   0.49999997f, 8388607.5f, 8388608.0f, -8388609.0f,
                         1e30f, -1e-40f, inf,         -inf};
  for (float x : cases) {
    const float expected = std::nearbyint(x);
    const float got = ParticleNearbyInt(x);
    EXPECT_EQ(got, expected) << x;
    // Zero and minus zero compare equal, so the sign needs its own check: -0.3 must give -0.
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << x;
  }
  EXPECT_TRUE(std::isnan(ParticleNearbyInt(nan)));
  uint32_t seed = 3;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The 24-bit value converts to float exactly, and the result lies between about -47.4 and
    // 47.4.
    const float x = (static_cast<float>(seed >> 8) / 65536.0f - 128.0f) * 0.37f;
    ASSERT_EQ(ParticleNearbyInt(x), std::nearbyint(x)) << x;
  }
}

TEST_F(WorkerStepTest, ASpinningParticleTurnsItsCornersAboutTheViewAxis) {
  Emitter* e = MakeEmitter(0);
  e->spinRate = 1.0f;
  FillBlocks({1}, e);
  // A quarter turn plus two whole turns, about 14.14 radians: the whole turns must not change the
  // result.
  system_->blockTable[0]->particles[0].spinAngle = 3.14159265f / 2.0f + 2.0f * 6.28318548f;
  ParticleWorkerStep(*system_, 0, 1);
  // A quarter turn about z takes corner -(R + U) = (-1, -1) to (1, -1).
  EXPECT_NEAR(Output()[0].x, 1.0f, 1e-5f);
  // Neighbouring floats near 14 are about 1e-6 apart, so the turned corner is compared with a
  // tolerance.
  EXPECT_NEAR(Output()[0].y, -1.0f, 1e-5f);
}

}  // namespace
}  // namespace game
