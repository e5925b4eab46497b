// The fireworks' layers over a scene image, on the recording device: what each pass draws, the
// constants and states the layers draw with and leave behind, the beat intensity.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/fireworks/particle_system.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/shells.h"
#include "game/gameplay/chart_tuning.h"
#include "game/render/particle_drawer.h"
#include "game/render/scene_animation.h"
#include "game/render/triple_buffered_mesh.h"
#include "runtime/gpu/call_log.h"
#include "tests/game/render/render_fixture.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using gpu::CallId;
using gpu::RS;

class BackdropLayersTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Display().device = gpu::CreateDevice({}).release();
    CreateShaderSet();
    GameInstance& g = Game();
    g.pointSpriteTexture = Fake<gpu::D3DTexture>(0xA0);
    g.sparkTexture = Fake<gpu::D3DTexture>(0xB0);
    g.startupShaders.pointSpriteDeclaration = Fake<gpu::D3DVertexDeclaration>(0xC0);
    g.startupShaders.pointSpriteVertexShader = Fake<gpu::D3DVertexShader>(0xC8);
    g.startupShaders.pointSpritePixelShader = Fake<gpu::D3DPixelShader>(0xD0);
    g.discardAdjustEnabled = 1;
    g.pixelScale = 3.5f;
    g.rumbleImpulse = {0.25f, 0.5f};
    g.at66956 = {0.75f, 9.0f};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        g.baseWvpTransposed.m[i][j] = static_cast<float>(4 * i + j);
        g.reflectionWvpTransposed.m[i][j] = static_cast<float>(100 + 4 * i + j);
      }
    }
    g.loopTime = 7.3f;
    CurrentChartTuning().timeOffset = 1.5f;
    CurrentChartTuning().tempo = 2.0f;
    PointSpriteLayersEnabled() = 1;

    g.pointSprites = std::make_unique<PointSpriteBatch>();
    g.pointSprites->currentBuffer = Buffer();
    g.pointSprites->vertexCount = 3;
    g.dynamicMesh = std::make_unique<TripleBufferedMesh>();
    g.dynamicMesh->vertexBuffers = {Buffer(), Buffer(), Buffer()};
    g.dynamicMesh->drawnVertexCount = 5;
    g.particleSystem = std::make_unique<ParticleSystem>();
    g.particleSystem->Init();
    g.particleSystem->liveCount = 2;
    g.particleSystem->PublishOutput();
    g.particleDrawer = std::make_unique<ParticleDrawer>();
    device().log().Clear();
  }
  void TearDown() override {
    GameInstance& g = Game();
    g.pointSprites.reset();
    g.dynamicMesh.reset();
    g.particleDrawer.reset();
    g.particleSystem.reset();
    g.pointSpriteTexture = nullptr;
    g.sparkTexture = nullptr;
    g.startupShaders = {};
    CurrentChartTuning() = ChartTuning{};
    PointSpriteLayersEnabled() = md::Data().pointSpriteLayersEnabled;
    RenderTest::TearDown();
  }

  template <typename T>
  static T* Fake(uintptr_t address) {
    return reinterpret_cast<T*>(address);
  }
  gpu::D3DVertexBuffer* Buffer() {
    return gpu::D3DDevice_CreateVertexBuffer(&device(), 20 * 64, 0, 0);
  }

  // The draws as "texture sampler-0 : count", the particles by their own texture.
  std::vector<std::string> Draws() {
    std::vector<std::string> out;
    uint64_t texture0 = 0;
    for (const gpu::CallRecord& call : device().log().Snapshot()) {
      if (call.id == CallId::kSetTexture && call.args[0] == 0) texture0 = call.args[1];
      if (call.id == CallId::kDrawVertices) {
        const std::string what = texture0 == 0xA0   ? "sprites"
                                 : texture0 == 0xB0 ? "sparks"
                                                    : "particles";
        out.push_back(what + " " + std::to_string(call.args[2]));
      }
    }
    return out;
  }
  const float* VertexRegister(uint32_t r) { return &device().state().vertexConstants[4 * r]; }
};

TEST_F(BackdropLayersTest, TheMainPassDrawsAllThreeLayersTheReflectionNoParticles) {
  struct Case {
    int32_t reflection;
    std::vector<std::string> draws;
    const Matrix* matrix;
  };
  const Case cases[] = {
      {0, {"sprites 3", "sparks 5", "particles 8"}, &Game().baseWvpTransposed},
      {1, {"sprites 3", "sparks 5"}, &Game().reflectionWvpTransposed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reflection);
    device().log().Clear();
    EXPECT_EQ(DrawBackdropLayers(Game(), c.reflection), 0u);
    EXPECT_EQ(Draws(), c.draws);
    // c0-c3 take the pass's matrix as it is stored (already in register order).
    auto constants = device().log().Of(CallId::kSetVertexShaderConstantF);
    ASSERT_GE(constants.size(), 2u);
    EXPECT_EQ(std::memcmp(VertexRegister(0), &c.matrix->m[0][0], 64), 0);
  }
  // The colour array's two views, the point-size vector and c7.
  const auto& md = md::Data();
  const gpu::DeviceState& s = device().state();
  EXPECT_EQ(std::memcmp(VertexRegister(4), &md.backdropColours[1], 16), 0);
  const float sizeScale[4] = {3.5f, 0.25f, 0.5f, 0.75f};
  EXPECT_EQ(std::memcmp(VertexRegister(5), sizeScale, 16), 0);
  EXPECT_EQ(std::memcmp(&s.pixelConstants[4 * 6], &md.backdropColours[0], 16), 0);
  EXPECT_EQ(std::memcmp(VertexRegister(7), md.backdropVectorC7.data(), 16), 0);
}

TEST_F(BackdropLayersTest, StatesAreSetForTheLayersAndRestoredAfterThem) {
  const auto& md = md::Data();
  for (uint8_t enabled : {1, 0}) {
    SCOPED_TRACE(int(enabled));
    PointSpriteLayersEnabled() = enabled;
    device().log().Clear();
    DrawBackdropLayers(Game(), 1);  // the main pass's particle drawer binds a slot of its own
    // The states the layers draw with, whether or not they draw.
    std::vector<std::string> states;
    for (const gpu::CallRecord& call : device().log().Of(CallId::kSetRenderState)) {
      states.push_back(call.ToString());
    }
    auto bits = [](float f) { return fmt::format("0x{:X}", std::bit_cast<uint32_t>(f)); };
    const std::vector<std::string> expected = {
        "SetRenderState_PointSpriteEnable(0x0)",
        "SetRenderState_ZWriteEnable(0x1)",
        "SetRenderState_AlphaBlendEnable(0x0)",
        "SetRenderState_ZEnable(0x1)",
        "SetRenderState_CullMode(0x6)",
        "SetRenderState_ZWriteEnable(0x0)",
        "SetRenderState_AlphaBlendEnable(0x1)",
        "SetRenderState_PointSpriteEnable(0x1)",
        "SetRenderState_DiscardAdjustH(" + bits(md.kDiscardAdjustH) + ")",
        "SetRenderState_DiscardAdjustV(" + bits(md.kDiscardAdjustV) + ")",
        "SetRenderState_PointSpriteEnable(0x0)",
        "SetRenderState_ZWriteEnable(0x1)",
        "SetRenderState_AlphaBlendEnable(0x0)",
        "SetRenderState_DiscardAdjustH(" + bits(1.0f) + ")",
        "SetRenderState_DiscardAdjustV(" + bits(1.0f) + ")",
    };
    EXPECT_EQ(states, expected);
    EXPECT_EQ(Draws().size(), enabled != 0 ? 2u : 0u);
    // What stays for the passes after: depth test, culling, the declaration and vertex shader.
    const gpu::DeviceState& s = device().state();
    EXPECT_EQ(s.pixelShader, nullptr);
    EXPECT_EQ(s.vertexShader, Game().startupShaders.pointSpriteVertexShader);
    EXPECT_EQ(s.declaration, Game().startupShaders.pointSpriteDeclaration);
    EXPECT_EQ(s.RenderState(RS::kZEnable), 1u);
    EXPECT_EQ(s.RenderState(RS::kCullMode), 6u);
  }
  // Without the discard adjust switch its states are left alone.
  Game().discardAdjustEnabled = 0;
  device().log().Clear();
  DrawBackdropLayers(Game(), 1);
  for (const gpu::CallRecord& call : device().log().Of(CallId::kSetRenderState)) {
    EXPECT_NE(call.state, static_cast<uint8_t>(RS::kDiscardAdjustH));
    EXPECT_NE(call.state, static_cast<uint8_t>(RS::kDiscardAdjustV));
  }
}

TEST_F(BackdropLayersTest, EveryCallStoresTheBeatIntensityOfTheGameClock) {
  const float expected = EvaluateEmitterCurve(7.3f, 0.0f, 1.5f, 2.0f);
  for (uint8_t enabled : {1, 0}) {
    PointSpriteLayersEnabled() = enabled;
    for (int32_t reflection : {1, 0}) {
      BackdropIntensity() = -1.0f;
      DrawBackdropLayers(Game(), reflection);
      EXPECT_EQ(BackdropIntensity(), expected) << int(enabled) << " " << reflection;
    }
  }
}

TEST_F(BackdropLayersTest, EmptyOrMissingDrawersDrawNothing) {
  GameInstance& g = Game();
  g.pointSprites->vertexCount = 0;
  g.dynamicMesh->drawnVertexCount = 0;
  g.particleSystem->liveCount = 0;
  g.particleSystem->PublishOutput();
  DrawBackdropLayers(g, 0);
  EXPECT_TRUE(Draws().empty());
  // Drawers that start-up never made leave their layers out.
  g.pointSprites.reset();
  g.dynamicMesh.reset();
  g.particleDrawer.reset();
  device().log().Clear();
  DrawBackdropLayers(g, 0);
  EXPECT_TRUE(Draws().empty());
  EXPECT_EQ(device().log().Of(CallId::kSetTexture).size(), 2u);  // the two sprite textures
}

}  // namespace
}  // namespace game
