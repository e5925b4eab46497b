#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "fireworks_fixture.h"

namespace game {
namespace {

using testing::FireworksTest;
using testing::MakeEmitter;

class WorkerStepTest : public FireworksTest {
 protected:
  void SetUp() override {
    FireworksTest::SetUp();
    system_->frameView.view = Matrix::Identity();
  }

  // Blocks of the given sizes whose particles carry their sequence number in x.
  void FillBlocks(std::initializer_list<uint32_t> sizes, Emitter* e) {
    float number = 0.0f;
    for (uint32_t size : sizes) {
      ParticleBlock* block = system_->AllocateBlock();
      block->owner.Assign(e);
      for (uint32_t i = 0; i < size; ++i) {
        Particle& p = block->particles[i];
        p = Particle{{number, 0, 0}, 1.0f, {}, 1.0f, {}, 0.0f, 0xFFFFFFFFu};
        number += 1.0f;
      }
      block->liveCount = size;
      system_->liveCount += size;
    }
  }

  ParticleVertex* Output() { return system_->vertexData[0]; }  // the buffer after index 2
};

TEST_F(WorkerStepTest, TheFourSharesCoverEveryParticleOnce) {
  for (const auto& blocks :
       {std::initializer_list<uint32_t>{5}, std::initializer_list<uint32_t>{2, 3},
        std::initializer_list<uint32_t>{128, 1, 7, 128}}) {
    system_->Reset(0.0f);
    FillBlocks(blocks, MakeEmitter(0));
    const uint32_t live = system_->liveCount;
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

TEST_F(WorkerStepTest, EachJobWritesOnlyItsOwnParticles) {
  FillBlocks({2, 3}, MakeEmitter(0));
  const std::vector<std::set<uint32_t>> expected = {{1, 4}, {0}, {3}, {2}};
  for (int job = 0; job < 4; ++job) {
    std::memset(Output(), 0, 20 * sizeof(ParticleVertex));
    ParticleWorkerStep(*system_, kParticleJobs[job].first, kParticleJobs[job].stride);
    std::set<uint32_t> written;
    for (uint32_t v = 0; v < 20; ++v) {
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
  e->colourRamp.Clear();
  e->colourRamp.AddKey(1.0f, {1.0f, 0.5f, 2.0f, 0.25f});
  FillBlocks({1}, e);
  Particle& p = system_->blockTable[0]->particles[0];
  p.colour = 0xFF804020u;
  p.life = 0.5f;
  p.spinAngle = 1.0f;  // ignored without a spin rate
  ParticleWorkerStep(*system_, 0, 1);
  const float band = md::Data().kSpriteBandHeight;
  const float us[4] = {0, 0, 1, 1};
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

TEST(ModulateColourTest, RoundsAndClampsEachChannel) {
  EXPECT_EQ(ModulateColour(0xFF804020u, {1.0f, 0.5f, 2.0f, 0.25f}), 0x40802040u);
  EXPECT_EQ(ModulateColour(0x80808080u, {3.0f, -1.0f, 1.0f, 1.0f}), 0x80FF0080u);
}

TEST_F(WorkerStepTest, ASpinningParticleTurnsItsCornersAboutTheViewAxis) {
  Emitter* e = MakeEmitter(0);
  e->spinRate = 1.0f;
  FillBlocks({1}, e);
  system_->blockTable[0]->particles[0].spinAngle = 3.14159265f / 2.0f + 2.0f * 6.28318548f;
  ParticleWorkerStep(*system_, 0, 1);
  // A quarter turn about z takes corner -(R + U) = (-1, -1) to (1, -1).
  EXPECT_NEAR(Output()[0].x, 1.0f, 1e-5f);
  EXPECT_NEAR(Output()[0].y, -1.0f, 1e-5f);
}

}  // namespace
}  // namespace game
