// The renderer's start-up on the job thread: the shader set, the scene, the star field and
// the history textures.
#include "game/render/render_init.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/foundation/crt.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/frame.h"
#include "game/render/noise_image.h"
#include "game/render/packed_resource.h"
#include "game/render/renderer.h"
#include "game/render/shader_slots.h"
#include "runtime/gpu/d3d_api.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tools/common/render_data.h"
#include "tools/common/scene_writer.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

// The run time's generator seeded with 1: its n-th result.
uint32_t NthRand(uint32_t n) {
  // The state runs modulo 2^32 through unsigned wrap, and a result is 15 bits taken from its upper
  // half. For n = 0 nothing is drawn and 0 comes back.
  uint32_t seed = 1;
  uint32_t result = 0;
  for (uint32_t i = 0; i < n; ++i) {
    seed = seed * 214013u + 2531011u;
    result = (seed >> 16) & 0x7FFF;
  }
  return result;
}

TEST(StarField, IsTheSameEveryStartAndTakesSixteenThousandResults) {
  md::LoadSynthetic();
  // One step from seed 1 gives 214013 + 2531011 = 2745024, and 2745024 >> 16 is 41. This pins the
  // helper before it is used to judge CrtRand.
  EXPECT_EQ(NthRand(1), 41u);
  std::vector<StarVertex> first(kStarCount);
  std::vector<StarVertex> second(kStarCount);
  CrtSeed(1);
  WriteStarField(first.data());
  // If the next result is the 16001st, the star field consumed exactly 16000. Code that draws
  // random numbers after it depends on that count.
  EXPECT_EQ(static_cast<uint32_t>(CrtRand()), NthRand(16001));
  CrtSeed(1);
  WriteStarField(second.data());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(StarVertex)), 0);
  const float radius = md::Data().starRadius;
  for (const StarVertex& s : first) {
    // The tolerance scales with the radius, since float rounding in the squares and the root grows
    // with it.
    ASSERT_NEAR(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z), radius, radius * 1e-5f);
    ASSERT_GT(s.y, 0.0f);  // the field lies above the horizon
    ASSERT_GE(s.size, md::Data().starSpan);
  }
}

TEST(RendererStartUp, MakesTheSlotsTheSceneTheStarsAndTheHistoryTextures) {
  md::LoadSynthetic();
  const auto& md = md::Data();
  auto device = gpu::CreateDevice({});
  Display().device = device.get();
  testing::MemoryGameFiles files;
  tools::SceneWriter w;
  w.AddTexture("stone");
  w.AddObject("ground", tools::AddQuadMesh(w, 0, 1.0f), Matrix::Identity());
  files.Add(md.sceneFile, w.Bytes());
  files.Add(md.sceneBundleFile, tools::BundleFileBytes(std::vector<tools::BundleResource>{}));
  // The same seed is set again below to build the expected stars, so the buffer matches only if
  // nothing in InitRenderer draws from the generator before the star field does.
  CrtSeed(1);
  InitRenderer();
  EXPECT_NE(ShaderSlots()[SHADER_SCENE].vertexShader, nullptr);
  EXPECT_EQ(SceneRecord().batchInfos.size(), 1u);
  const RendererResources& r = RenderResources();
  ASSERT_NE(r.starVertexBuffer, nullptr);
  const auto* stars =
      static_cast<const StarVertex*>(gpu::D3DVertexBuffer_Lock(r.starVertexBuffer, 0, 0, 0));
  std::vector<StarVertex> expected(kStarCount);
  CrtSeed(1);
  WriteStarField(expected.data());
  EXPECT_EQ(std::memcmp(stars, expected.data(), sizeof(StarVertex) * kStarCount), 0);
  for (gpu::D3DBaseTexture* t : r.historyTextures) {
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 128u);
    EXPECT_EQ(t->height, 1u);
    EXPECT_EQ(t->format, kHistoryTextureFormat);
  }
  // These records are global and hold resources of the local device, which is destroyed on return.
  // They are emptied here so that a later case does not find dangling pointers.
  SceneRecord().Reset();
  SceneTextures().Destroy();
  ShaderSlots() = {};
  RenderResources() = RendererResources{};
  NoiseImageRecord() = NoiseImage{};  // its targets were the device's
  CompositeNoiseTexture() = nullptr;
  Display() = DisplayTargets{};
}

}  // namespace
}  // namespace game
