// The UI particles' ageing, motion and quads, on records filled directly in the pool.
#include "game/script/ui_particles.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "game/module_data.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_particle_pool.h"

namespace game {
namespace {

class UIParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    UIParticles().Clear();
    DrawList().BeginFrame();
  }

  // A live particle moving right at 10 units/s, speeding up by 4 units/s².
  static UIParticle& Spawn(float lifetime) {
    UIParticle& p = *UIParticles().Allocate();
    p.lifetime = lifetime;
    p.initialLifetime = lifetime;
    p.position = {100.0f, 50.0f, 0.0f};
    p.velocity = {10.0f, 0.0f, 0.0f};
    p.acceleration = {4.0f, 0.0f, 0.0f};
    p.spawnExtra = {8.0f, 4.0f, 0.0f};
    p.startColour.fill(0xFFFFFFFFu);
    p.endColour.fill(0x00000000u);
    return p;
  }

  static void Frame(float dt) {
    DrawList().BeginFrame();
    UIParticles().Update(dt);
    UIParticles().Render();
  }
};

TEST_F(UIParticlesTest, StepsAgeMoveAndScaleAsTabled) {
  struct Case {
    const char* name;
    float delay, lifetime, scaleRate;
    int frames;
    float dt;
    float x, velocity, scale, lifetimeAfter;
    uint32_t quads;
  };
  const Case cases[] = {
      // Position moves by the velocity before this frame's change (5, not 7).
      {"one plain frame", 0.0f, 1.0f, 0.0f, 1, 0.5f, 105.0f, 12.0f, 1.0f, 0.5f, 1},
      // The delay runs out 0.25 s into the frame; the whole frame's motion still applies.
      {"delay ending mid-frame", 0.25f, 1.0f, 0.0f, 1, 0.5f, 105.0f, 12.0f, 1.0f, 0.5f, 1},
      // Waiting: nothing moves or ages, yet the particle is drawn where it was spawned.
      {"drawn while waiting", 0.5f, 1.0f, 0.0f, 4, 0.1f, 100.0f, 10.0f, 1.0f, 1.0f, 1},
      // Scale 1 - 2 * 0.3 = 0.4, then clamped at 0 instead of -0.2; the particle lives on.
      {"scale clamped at 0", 0.0f, 2.0f, -2.0f, 2, 0.3f, 106.36f, 12.4f, 0.0f, 1.4f, 1},
      // Life running out in the update: no quad in that frame.
      {"life ending", 0.0f, 0.5f, 0.0f, 1, 0.5f, 105.0f, 12.0f, 1.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIParticles().Clear();
    UIParticle& p = Spawn(c.lifetime);
    p.delay = c.delay;
    p.scaleRate = c.scaleRate;
    for (int f = 0; f < c.frames; ++f) Frame(c.dt);
    EXPECT_NEAR(p.position.x, c.x, 1e-4f);
    EXPECT_NEAR(p.velocity.x, c.velocity, 1e-4f);
    EXPECT_FLOAT_EQ(p.scale, c.scale);
    EXPECT_NEAR(p.lifetime, c.lifetimeAfter, 1e-5f);
    EXPECT_EQ(DrawList().count, c.quads);
  }
}

TEST_F(UIParticlesTest, QuadIsCentredScaledRotatedAndCarriesTheParticlesLooks) {
  UIParticle& p = Spawn(1.0f);
  p.velocity = {};
  p.acceleration = {};
  p.cornerSetB.enabled = 1;
  for (size_t k = 0; k < 4; ++k) p.cornerSetB.corners[k] = {0.25f * k, 1.0f - 0.25f * k};
  p.cornerSetB.texture = 7;
  p.cornerSetA.texture = 3;
  p.renderFlags.flags = 0x25;
  p.renderFlags.colours = {1u, 2u, 3u};
  Frame(0.0f);
  ASSERT_EQ(DrawList().count, 1u);
  const UIQuad& plain = DrawList().quads[0];
  // No rotation and scale 1: corners at position + (corner - centre) * extents.
  const float expected[4][2] = {{96.0f, 48.0f}, {104.0f, 48.0f}, {104.0f, 52.0f}, {96.0f, 52.0f}};
  for (size_t k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(plain.vertices[k].x, expected[k][0]) << k;
    EXPECT_FLOAT_EQ(plain.vertices[k].y, expected[k][1]) << k;
    EXPECT_FLOAT_EQ(plain.vertices[k].u1, 0.25f * k);
    EXPECT_EQ(plain.vertices[k].colour, 0xFFFFFFFFu) << "full life shows the start colour";
  }
  EXPECT_EQ(plain.texture0, 3);
  EXPECT_EQ(plain.texture1, 7);
  EXPECT_EQ(plain.renderState.flags, 0x25);
  EXPECT_EQ(plain.renderState.colours[2], 3u);

  // A quarter turn about z and scale 2: the 8 x 4 box stands 8 wide and 16 high.
  p.rotation.z = static_cast<float>(M_PI / 2);
  p.scale = 2.0f;
  Frame(0.0f);
  const UIQuad& turned = DrawList().quads[0];
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const UIVertex& v : turned.vertices) {
    minX = std::min(minX, v.x);
    maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y);
    maxY = std::max(maxY, v.y);
  }
  EXPECT_NEAR(maxX - minX, 8.0f, 1e-4f);
  EXPECT_NEAR(maxY - minY, 16.0f, 1e-4f);
  EXPECT_NEAR((minX + maxX) / 2, 100.0f, 1e-4f) << "turned about its centre";
  EXPECT_NEAR((minY + maxY) / 2, 50.0f, 1e-4f);

  // A scale of 0 collapses the quad to a point at the position.
  p.scale = 0.0f;
  Frame(0.0f);
  for (const UIVertex& v : DrawList().quads[0].vertices) {
    EXPECT_FLOAT_EQ(v.x, 100.0f);
    EXPECT_FLOAT_EQ(v.y, 50.0f);
  }
}

TEST_F(UIParticlesTest, ColoursBlendByRemainingLife) {
  struct Case {
    const char* name;
    uint32_t from, to;
    float t;
    uint32_t expected;
  };
  const Case cases[] = {
      {"255 to 0 at half is 127.5 truncated", 0xFFFFFFFFu, 0x00000000u, 0.5f, 0x7F7F7F7Fu},
      {"each byte on its own", 0x00FF0080u, 0xFF00FF00u, 0.5f, 0x7F7F7F40u},
      {"below 0 is the from colour", 0x10203040u, 0x90A0B0C0u, -3.0f, 0x10203040u},
      {"above the limit is the to colour", 0x10203040u, 0x90A0B0C0u, 7.0f, 0x90A0B0C0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LerpColour(c.from, c.to, c.t), c.expected);
  }

  // Half the life left: halfway between end and start colours.
  UIParticle& half = Spawn(1.0f);
  half.velocity = {};
  half.startColour = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  half.endColour.fill(0x00000000u);
  Frame(0.5f);
  EXPECT_EQ(DrawList().quads[0].vertices[0].colour, 0x7F000000u);
  EXPECT_EQ(DrawList().quads[0].vertices[3].colour, 0x0000007Fu);
  // Initial life 0: no blend at all, however little life is left.
  half.initialLifetime = 0.0f;
  half.lifetime = 0.01f;
  Frame(0.0f);
  EXPECT_EQ(DrawList().quads[0].vertices[1].colour, 0x00FF0000u);
}

TEST_F(UIParticlesTest, FullDrawListDropsTheQuadsAndTheParticlesStayAlive) {
  for (int i = 0; i < 3; ++i) Spawn(1.0f);
  DrawList().BeginFrame();
  const UIQuad filler{};
  for (uint32_t i = 0; i < kUIDrawListQuads; ++i) DrawList().Add(filler);
  UIParticles().Update(0.1f);
  UIParticles().Render();
  EXPECT_EQ(DrawList().count, kUIDrawListQuads);
  EXPECT_EQ(DrawList().dropped, 3u);
  Frame(0.1f);
  EXPECT_EQ(DrawList().count, 3u) << "drawn again once there is room";
}

// The quads the frame draws are the plain path's, byte for byte, over particles that turn about
// one axis, two or all three, by angles from the tiny to the huge and NaN, at scales and
// positions with signed zeros, infinities and subnormals, with either texture layer, and colours
// blended at every tail of the life fraction.
TEST_F(UIParticlesTest, DrawnQuadsAreThePlainPathsByteForByte) {
  const float kInf = std::numeric_limits<float>::infinity();
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float angles[] = {0.0f,       -0.0f,   0x1p-30f,  0.7853982f, 1.5707964f, -3.1415927f,
                          6.2831855f, 1234.5f, -99999.0f, 2.5e6f,     kInf,       kNaN};
  const float scales[] = {1.0f, 0.0f, -0.0f, 2.5f, 0x1p-140f, -1.0f, kInf};
  const float lives[][2] = {{1.0f, 1.0f},  {0.5f, 1.0f}, {1e-30f, 1.0f}, {3.0f, 1.0f},
                            {0.25f, 0.0f}, {1.0f, kInf}, {0.75f, -2.0f}, {kInf, kInf}};
  const uint32_t colours[] = {0xFFFFFFFFu, 0x00000000u, 0x80FF017Fu, 0x12345678u};
  std::vector<UIParticle> made;
  for (size_t i = 0; i < 240; ++i) {
    UIParticle p;
    p.lifetime = lives[i % 8][0];
    p.initialLifetime = lives[i % 8][1];
    p.position = {i % 5 == 0 ? -0.0f : 13.25f * i, i % 11 == 0 ? kInf : -7.5f * i, 0.0f};
    p.spawnExtra = {16.0f, i % 3 == 0 ? 0x1p-130f : 8.0f, i % 4 == 0 ? 2.0f : 0.0f};
    p.rotation = {angles[(i / 3) % 12], angles[(i / 5) % 12], angles[i % 12]};
    if (i % 2 == 0) p.rotation.x = 0.0f;
    if (i % 3 == 0) p.rotation.y = 0.0f;
    p.scale = scales[i % 7];
    p.cornerSetA.enabled = i % 2;
    p.cornerSetB.enabled = (i / 2) % 2;
    for (size_t k = 0; k < 4; ++k) {
      p.cornerSetA.corners[k] = {0.1f * k, 0.2f * i};
      p.cornerSetB.corners[k] = {-0.3f * k, 1.0f};
    }
    p.cornerSetA.texture = 3;
    p.cornerSetB.texture = -5;
    p.renderFlags.flags = static_cast<uint8_t>(i);
    p.renderFlags.colours = {static_cast<uint32_t>(i), 2u, 3u};
    for (size_t k = 0; k < 4; ++k) {
      p.startColour[k] = colours[(i + k) % 4];
      p.endColour[k] = colours[(i + 3 * k + 1) % 4];
    }
    made.push_back(p);
  }
  for (size_t i = 0; i < made.size(); ++i) UIParticles().particles[i] = made[i];
  DrawList().BeginFrame();
  UIParticles().Render();
  ASSERT_EQ(DrawList().count, made.size());
  // A NaN coordinate keeps whichever NaN operand the compiler put first, which no build of
  // either path fixes: NaN matches NaN, every other word matches bit for bit.
  const auto same = [](float a, float b) {
    return (std::isnan(a) && std::isnan(b)) ||
           std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
  };
  for (size_t i = 0; i < made.size(); ++i) {
    SCOPED_TRACE(i);
    UIQuad plain;
    BuildUIParticleQuadPlain(made[i], &plain);
    const UIQuad& drawn = DrawList().quads[i];
    for (size_t k = 0; k < 4; ++k) {
      const UIVertex& a = drawn.vertices[k];
      const UIVertex& b = plain.vertices[k];
      for (auto field : {&UIVertex::x, &UIVertex::y, &UIVertex::z, &UIVertex::u0, &UIVertex::v0,
                         &UIVertex::u1, &UIVertex::v1}) {
        EXPECT_TRUE(same(a.*field, b.*field)) << k << ": " << a.*field << " " << b.*field;
      }
      EXPECT_EQ(a.colour, b.colour) << k;
    }
    EXPECT_EQ(std::memcmp(&drawn.renderState, &plain.renderState, sizeof(UIRenderState)), 0);
    EXPECT_EQ(drawn.texture0, plain.texture0);
    EXPECT_EQ(drawn.texture1, plain.texture1);
  }
}

}  // namespace
}  // namespace game
