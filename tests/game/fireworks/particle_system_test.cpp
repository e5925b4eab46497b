/*
 * Drives the particle system one step at a time with hand-set clocks and checks its tables, counts
 * and particles afterwards. A step turns slots into particles stored in blocks, moves and ages
 * them, and removes the expired ones; slots and blocks hold references that keep their emitters
 * alive. Setting previousTime or calling Reset fixes the start of the next time difference, so the
 * expected numbers can be worked out by hand. The motion routine is also tested on bare arrays,
 * where its vector and portable forms must agree bit for bit.
 */
#include "game/fireworks/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fireworks_fixture.h"

namespace game {
namespace {

using testing::CountingShape;
using testing::FireworksTest;
using testing::MakeEmitter;

std::vector<uint32_t> BlockCounts(ParticleSystem& s) {
  std::vector<uint32_t> counts;
  for (uint32_t i = 0; i < s.activeBlockCount; ++i) counts.push_back(s.blockTable[i]->liveCount);
  return counts;
}

TEST_F(FireworksTest, ABurstFillsBlocksOf128AndASecondBurstTopsUpTheCurrentOne) {
  Emitter* e = MakeEmitter(300);
  Spawn(e);
  StepAt(0.0f);
  // 300 splits into 128 + 128 + 44. The second burst first puts 84 into the block holding 44, and
  // the remaining 216 become 128 + 88.
  EXPECT_EQ(BlockCounts(*system_), (std::vector<uint32_t>{128, 128, 44}));
  EXPECT_EQ(e->currentBlock, system_->blockTable[2]);
  EXPECT_EQ(system_->liveCount, 300u);
  EXPECT_EQ(system_->activeSlotCount, 0u);  // the burst finished its slot

  Spawn(e);
  StepAt(0.0f);
  EXPECT_EQ(BlockCounts(*system_), (std::vector<uint32_t>{128, 128, 128, 128, 88}));
}

TEST_F(FireworksTest, BurstsStopExactlyAtTheCapAndNeverWritePastABlock) {
  Emitter* e = MakeEmitter(300);
  for (int i = 0; i < 1000; ++i) {
    // Spawn expects a free slot, so the loop skips it while the table is full. Every hundredth
    // pass steps the system to fire the waiting bursts; the clock stays at 0, so no particle ages
    // away and the total can climb to the cap.
    if (system_->activeSlotCount < kEmitterSlotCount) Spawn(e);
    if (i % 100 == 99) StepAt(0.0f);
  }
  StepAt(0.0f);
  EXPECT_EQ(system_->liveCount, kMaxLiveParticles);
  uint32_t total = 0;
  for (uint32_t count : BlockCounts(*system_)) {
    EXPECT_LE(count, kParticlesPerBlock);
    total += count;
  }
  // The system's own count and the sum over its blocks must agree, or one of them was changed
  // without the other.
  EXPECT_EQ(total, kMaxLiveParticles);
}

TEST_F(FireworksTest, StreamAndDelayedSlotsFollowTheirClocks) {
  Emitter* stream = MakeEmitter(10);
  EmitterSlot& s = Spawn(stream, kEmitStream, 0.5f);
  system_->previousTime = 0.0f;
  StepAt(0.25f);
  // Ten a second for 0.25 s is 2.5 particles, and the half may go either way.
  EXPECT_TRUE(system_->liveCount == 2 || system_->liveCount == 3) << system_->liveCount;
  EXPECT_EQ(s.elapsed, 0.25f);
  StepAt(0.5f);
  EXPECT_EQ(system_->activeSlotCount, 0u);  // the stream reached its duration

  system_->Reset(0.0f);
  EmitterSlot& d = Spawn(MakeEmitter(5), kEmitDelayed, 1.0f);
  StepAt(0.5f);
  EXPECT_EQ(system_->liveCount, 0u);
  // The delay and the burst take separate steps: this one turns the slot into a burst, and the
  // next fires it although the clock has not moved.
  StepAt(1.0f);  // reaches the delay: switches only
  EXPECT_EQ(d.mode, kEmitBurst);
  EXPECT_EQ(system_->liveCount, 0u);
  StepAt(1.0f);
  EXPECT_EQ(system_->liveCount, 5u);
  EXPECT_EQ(system_->activeSlotCount, 0u);
}

// After a reset to 1, a clock of -5 runs backwards and the other two give no finite difference.
// Each must act as a step of length 0, so the new particles keep their full life of 1.
TEST_F(FireworksTest, BadClocksCountAsNoTime) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float times[] = {-5.0f, nan, std::numeric_limits<float>::infinity()};
  for (float time : times) {
    system_->Reset(1.0f);
    Spawn(MakeEmitter(4, 1.0f));
    StepAt(time);  // bursts still fire, nothing moves or ages
    ASSERT_EQ(system_->liveCount, 4u) << time;
    EXPECT_EQ(system_->blockTable[0]->particles[0].life, 1.0f) << time;
  }
}

TEST_F(FireworksTest, MotionFollowsVelocityAccelerationAndDrag) {
  Emitter* e = MakeEmitter(1);
  // The emitter owns its shape and deletes only the one it holds at the end, so the replaced shape
  // has to be deleted by hand.
  delete e->shape;
  e->shape = new CountingShape(nullptr, 10.0f);
  e->gravity = -10.0f;
  Spawn(e);
  system_->previousTime = 0.0f;
  StepAt(0.5f);
  const Particle& p = system_->blockTable[0]->particles[0];
  // Half a second at -10 lowers the velocity from 10 to 5. The position then moves by 5 x 0.5 =
  // 2.5, which shows that it uses the updated velocity; the old one would give 5.
  EXPECT_FLOAT_EQ(p.velocity[1], 5.0f);
  EXPECT_FLOAT_EQ(p.position[1], 2.5f);
}

// The vector motion against the portable one on runs of every length up to a block and a half
// of eight, with values that are zeros of either sign, huge, infinite or not a number.
TEST(MoveParticleRunTest, TheVectorFormGivesThePortableBits) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float specials[] = {0.0f, -0.0f, nan, inf, -inf, 3e38f, -1e-42f};
  uint32_t seed = 5;
  // A small fixed-seed generator, so a failure repeats with the same particles. The shift drops
  // the low bits, which vary least in this kind of generator.
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  auto value = [&] {
    const uint32_t r = next();
    // About one value in eleven is a special one; the others run from -100 to 99.99 in steps of
    // 0.01.
    return r % 11 == 0 ? specials[r % 7] : static_cast<float>(r % 20000) / 100.0f - 100.0f;
  };
  std::vector<Particle> particles(131);
  for (Particle& p : particles) {
    for (float* field : {p.position, p.velocity, p.acceleration}) {
      for (int c = 0; c < 3; ++c) field[c] = value();
    }
    p.life = value();
    p.ageRate = value();
    p.spinAngle = value();
    p.colour = next();
  }
  const float steps[][3] = {{1.0f / 60.0f, 0.97f, 0.025f}, {0.0f, 1.0f, 0.0f}, {0.5f, -0.0f, nan}};
  for (const auto& step : steps) {
    // 8 is a whole group of eight, 127 and 131 leave 7 and 3 over, and 0 must touch nothing.
    for (uint32_t count : {0u, 1u, 3u, 8u, 127u, 131u}) {
      std::vector<Particle> vector = particles;
      std::vector<Particle> scalar = particles;
      const bool vectorExpired = MoveParticleRun(vector.data(), count, step[0], step[1], step[2]);
      EXPECT_EQ(vectorExpired,
                MoveParticleRunScalar(scalar.data(), count, step[0], step[1], step[2]));
      bool expired = false;
      // Written as a negated comparison because a NaN fails every ordering test; `life < 0` would
      // miss it.
      for (uint32_t i = 0; i < count; ++i) expired = expired || !(scalar[i].life >= 0.0f);
      EXPECT_EQ(vectorExpired, expired) << count;
      // Compares bytes because == would reject equal NaNs and accept 0 for -0. The whole array is
      // compared, not just `count` particles, so a write past the end of the run is caught too.
      EXPECT_EQ(std::memcmp(vector.data(), scalar.data(), particles.size() * sizeof(Particle)), 0)
          << count << " particles, dt " << step[0];
    }
  }
}

// The expiry flag from the vector form: a life left at exactly 0 lives on; one below 0 or not a
// number anywhere in the run (the first, a middle or the last particle) is reported.
TEST(MoveParticleRunTest, ReportsALifeBelowZeroOrNotANumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float life;
    bool expired;
  };
  const Case cases[] = {{0.5f, false}, {0.0f, false}, {-0.0f, false}, {-1e-30f, true}, {nan, true}};
  for (const Case& c : cases) {
    for (uint32_t at : {0u, 4u, 6u}) {
      // The age rate is 0, so the 0.25 s step leaves each life as it was set, and the portable
      // form can then run on the same particles.
      std::vector<Particle> particles(7, Particle{{}, 1.0f, {}, 0.0f, {}, 0.0f, 0u});
      particles[at].life = c.life;
      EXPECT_EQ(MoveParticleRun(particles.data(), 7, 0.25f, 1.0f, 0.0f), c.expired)
          << c.life << " at " << at;
      EXPECT_EQ(MoveParticleRunScalar(particles.data(), 7, 0.25f, 1.0f, 0.0f), c.expired)
          << c.life << " at " << at;
    }
  }
}

TEST_F(FireworksTest, ParticlesExpireBelowZeroAndEmptyBlocksAreFreedNextStep) {
  Emitter* e = MakeEmitter(1, 1.0f);
  Spawn(e);
  system_->previousTime = 0.0f;
  StepAt(1.0f);  // born and aged a whole life: exactly 0 is still alive
  ASSERT_EQ(system_->liveCount, 1u);
  EXPECT_EQ(system_->blockTable[0]->particles[0].life, 0.0f);
  StepAt(1.5f);
  EXPECT_EQ(system_->liveCount, 0u);
  // The emptied block stays in the table for the rest of this step and is still the emitter's
  // current block; the next step gives it back.
  EXPECT_EQ(system_->activeBlockCount, 1u);
  EXPECT_EQ(e->currentBlock, system_->blockTable[0]);
  StepAt(2.0f);
  EXPECT_EQ(system_->activeBlockCount, 0u);
  EXPECT_EQ(e->currentBlock, nullptr);
}

// The clock does not move here, so it is the lifetime itself that ends these particles. This
// differs from a life that has aged down to exactly 0, which is still alive after that step.
TEST_F(FireworksTest, ALifetimeNotAboveZeroExpiresInTheFirstStep) {
  for (float life : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
    system_->Reset(0.0f);
    Spawn(MakeEmitter(10, life));
    StepAt(0.0f);
    EXPECT_EQ(system_->liveCount, 0u) << life;
  }
}

TEST_F(FireworksTest, ATrailStartsInTheStepItsParentIsBornAndExpiriesBurstNextStep) {
  int destroyed = 0;
  Emitter* root = MakeEmitter(2, 0.5f, &destroyed);
  Emitter* trail = MakeEmitter(100, 10.0f, &destroyed);  // 100 a second
  Emitter* expiry = MakeEmitter(3, 10.0f, &destroyed);
  root->SetChildren(trail, expiry);
  Spawn(root);
  system_->previousTime = 0.0f;
  StepAt(0.1f);
  // Two parents, each about 10 trail particles in the same step.
  EXPECT_GE(system_->liveCount, 2u + 2 * 10);
  EXPECT_LE(system_->liveCount, 2u + 2 * 11);
  EXPECT_EQ(system_->blockTable[1]->owner.get(), trail);

  StepAt(1.0f);  // the parents expire and take two slots for their expiry bursts
  EXPECT_EQ(system_->activeSlotCount, 2u);
  const uint32_t before = system_->liveCount;
  // The clock stands still, so nothing else is born or expires: two bursts of 3 add exactly 6.
  StepAt(1.0f);
  EXPECT_EQ(system_->liveCount, before + 6);

  // Reset empties the slots and blocks that held the tree, so the local counter is written before
  // the test returns and not during teardown.
  system_->Reset(0.0f);
  EXPECT_EQ(destroyed, 3);  // nothing holds the tree any more
}

TEST_F(FireworksTest, TablesRunOutAndResetDropsEveryReference) {
  int destroyed = 0;
  Emitter* e = MakeEmitter(1, 1, &destroyed);
  // The slots share one emitter, so its shape is destroyed once, when the last reference goes.
  for (uint32_t i = 0; i < kEmitterSlotCount; ++i) Spawn(e);
  EXPECT_EQ(system_->AllocateSlot(), nullptr);
  for (uint32_t i = 0; i < kParticleBlockCount; ++i) ASSERT_NE(system_->AllocateBlock(), nullptr);
  EXPECT_EQ(system_->AllocateBlock(), nullptr);
  system_->Reset(3.0f);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(system_->activeSlotCount, 0u);
  EXPECT_EQ(system_->activeBlockCount, 0u);
  EXPECT_EQ(system_->previousTime, 3.0f);
  system_->PublishOutput();
  // With nothing alive the index reads 2; in the next test a single publish with live particles
  // brings it to 0.
  EXPECT_EQ(system_->outputIndex.load(), 2u);
  EXPECT_EQ(system_->GetVertexCount(), 0u);
}

TEST_F(FireworksTest, PublishingRotatesOnlyWithLiveParticles) {
  // The count alone decides what is published here: 1000 particles of four vertices each give
  // 4000, with no blocks behind them. The buffer's length stays that of the full output area.
  system_->liveCount = 1000;
  system_->PublishOutput();
  EXPECT_EQ(system_->outputIndex.load(), 0u);
  EXPECT_EQ(system_->GetVertexCount(), 4000u);
  EXPECT_EQ(system_->GetVertexBuffer(), &system_->vertexBuffers[0]);
  EXPECT_EQ(system_->GetVertexBuffer()->length, kParticleOutputBytes);
  EXPECT_EQ(system_->GetVertexBuffer()->baseAddress,
            reinterpret_cast<uintptr_t>(system_->vertexData[0]));
  // No particles stand behind this count, so it is put back before the fixture tears the system
  // down.
  system_->liveCount = 0;
}

}  // namespace
}  // namespace game
