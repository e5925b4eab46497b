// The fireworks' layers over a scene image, on the recording device: what each pass draws, the
// constants and states the layers draw with and leave behind, the beat intensity; and on the GL
// back end, the pixels each layer adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/fireworks/particle_system.h"
#include "game/fireworks/point_sprite_batch.h"
#include "game/fireworks/shells.h"
#include "game/flow/startup_resources.h"
#include "game/gameplay/chart_tuning.h"
#include "game/render/particle_drawer.h"
#include "game/render/renderer.h"
#include "game/render/scene_animation.h"
#include "game/render/shader_files.h"
#include "game/render/triple_buffered_mesh.h"
#include "runtime/gpu/call_log.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/game/render/render_fixture.h"
#include "tests/game/render/render_gl_fixture.h"
#include "tools/common/render_data.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using gpu::CallId;
using gpu::RS;

// What a case gave the game object for the layers, taken away again.
void ReleaseBackdropLayers() {
  GameInstance& g = Game();
  g.pointSprites.reset();
  g.dynamicMesh.reset();
  g.particleDrawer.reset();
  g.particleSystem.reset();
  g.pointSpriteTexture = nullptr;
  g.sparkTexture = nullptr;
  g.startupShaders = {};
  PointSpriteLayersEnabled() = md::Data().pointSpriteLayersEnabled;
}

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
    ReleaseBackdropLayers();
    CurrentChartTuning() = ChartTuning{};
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

// The front end has no chart (tempo 0); then a song's chart gives one. The beat intensity the
// layers store goes into the colour history's targets, whose entries stay numbers throughout.
TEST_F(BackdropLayersTest, TheColourHistoryStaysFiniteFromTheFrontEndIntoASong) {
  GameInstance& g = Game();
  auto frames = [&g](int count) {
    for (int i = 0; i < count; ++i) {
      g.loopTime += 1.0f / 60.0f;
      DrawBackdropLayers(g, 1);
      DrawBackdropLayers(g, 0);
      UpdateHistoryTexture();
      ASSERT_TRUE(std::isfinite(BackdropIntensity())) << "frame " << i;
    }
  };
  auto expectFinite = [](const char* when) {
    for (size_t k = 0; k < kHistoryLength; ++k) {
      const Vector4& e = History().entries[k];
      ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z) &&
                  std::isfinite(e.w))
          << when << ", entry " << k;
    }
  };
  History() = SceneHistory{};
  CurrentChartTuning() = ChartTuning{};
  ASSERT_EQ(CurrentChartTuning().tempo, 0.0f);
  g.loopTime = 0.0f;
  frames(300);
  expectFinite("after the front end");
  EXPECT_EQ(BackdropIntensity(), 1.0f);  // the wave's start value

  CurrentChartTuning().tempo = 2.0f;
  CurrentChartTuning().timeOffset = 0.5f;
  frames(300);
  expectFinite("after the song");
  const Vector4& head = History().entries[0];
  EXPECT_GT(head.x + head.y + head.z + head.w, 0.0f);  // the targets were not all blanked
  History() = SceneHistory{};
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

// The layers on the GL back end, over a cleared target, each alone and all three together: the
// sprite layers and the particles blend additively, so the frame with all three is the clear
// colour plus what each layer alone added to it. The reflection pass adds no particles. The
// sprites, the sparks and one particle overlap in the middle of the target, where a wrong blend
// shows.
class BackdropLayersGlTest : public testing::RenderGlTest {
 protected:
  static constexpr uint32_t kSize = 32;
  static constexpr uint32_t kClear = 0xFF101010u;

  void SetUp() override {
    RenderGlTest::SetUp();
    if (d_ == nullptr) return;
    const auto& md = md::Data();
    files_.Add(md.kPointSpriteVertexShaderFile,
               tools::ShaderFileBytes(gpu::ShaderStage::kVertex, kFileShaderPointVertex));
    files_.Add(md.kPointSpritePixelShaderFile,
               tools::ShaderFileBytes(gpu::ShaderStage::kPixel, kFileShaderPointPixel));
    GameInstance& g = Game();
    StartupShaders& shaders = g.startupShaders;
    ASSERT_EQ(
        LoadVertexShaderFile(md.kPointSpriteVertexShaderFile, &shaders.pointSpriteVertexShader),
        kLoadOk);
    ASSERT_EQ(LoadPixelShaderFile(md.kPointSpritePixelShaderFile, &shaders.pointSpritePixelShader),
              kLoadOk);
    GetCachedVertexDeclaration(d_, kStartupDeclarationPoints.data(),
                               &shaders.pointSpriteDeclaration);
    g.pointSpriteTexture = static_cast<gpu::D3DTexture*>(UniformTexture(8, 0xFFFFFFFFu));
    g.sparkTexture = static_cast<gpu::D3DTexture*>(UniformTexture(8, 0xFFFFFFFFu));
    g.baseWvpTransposed = Matrix::Identity();
    g.reflectionWvpTransposed = Matrix::Identity();
    g.pixelScale = 1.0f;
    g.discardAdjustEnabled = 0;
    PointSpriteLayersEnabled() = 1;

    // A 16-pixel sprite and an 8-pixel spark on the middle, another sprite at the top left.
    const PointSpriteVertex sprites[] = {{0.0f, 0.0f, 0.5f, 0xFF603000u, 16.0f},
                                         {-0.75f, 0.75f, 0.5f, 0xFF204060u, 6.0f}};
    const PointSpriteVertex sparks[] = {{0.0f, 0.0f, 0.5f, 0xFF006030u, 8.0f}};
    g.pointSprites = std::make_unique<PointSpriteBatch>();
    g.pointSprites->currentBuffer = VertexBuffer(sprites, sizeof sprites);
    g.pointSprites->vertexCount = 2;
    g.dynamicMesh = std::make_unique<TripleBufferedMesh>();
    g.dynamicMesh->vertexBuffers = {VertexBuffer(sparks, sizeof sparks), nullptr, nullptr};
    g.dynamicMesh->drawnVertexCount = 1;

    // One particle, a quarter of the target wide, over the middle.
    g.particleSystem = std::make_unique<ParticleSystem>();
    g.particleSystem->Init();
    ParticleSystem& system = *g.particleSystem;
    ParticleVertex* quad =
        system.vertexData[(system.outputIndex.load() + 1) % kParticleOutputCount];
    const float h = 0.25f;
    const float corners[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int k = 0; k < 4; ++k) {
      quad[k] = {corners[k][0], corners[k][1], 0.5f, 0xFF402060u, uv[k][0], uv[k][1], 0.0f};
    }
    system.liveCount = 1;
    system.PublishOutput();
    g.particleDrawer = std::make_unique<ParticleDrawer>();
    // The body texel alone (red), no sparkle: the particle shows its own colour.
    g.particleDrawer->particleTexture =
        static_cast<gpu::D3DTexture*>(UniformTexture(8, 0xFFFF0000u));
    g.particleDrawer->sparkleTexture =
        static_cast<gpu::D3DTexture*>(UniformTexture(8, 0xFF000000u));
  }
  void TearDown() override {
    ReleaseBackdropLayers();
    Game().baseWvpTransposed = Game().reflectionWvpTransposed = Matrix{};
    ClearVertexDeclarationCache();
    RenderGlTest::TearDown();
  }

  enum Layer : uint32_t { kSprites = 1, kSparks = 2, kParticles = 4 };

  // The layers of `layers` drawn by one backdrop call over the cleared target.
  gpu::RgbaImage Draw(uint32_t layers, int32_t reflection) {
    GameInstance& g = Game();
    const uint32_t sprites = g.pointSprites->vertexCount;
    const uint32_t sparks = g.dynamicMesh->drawnVertexCount;
    ParticleSystem* particles = g.particleSystem.release();
    if ((layers & kSprites) == 0) g.pointSprites->vertexCount = 0;
    if ((layers & kSparks) == 0) g.dynamicMesh->drawnVertexCount = 0;
    if ((layers & kParticles) != 0) g.particleSystem.reset(particles);
    gpu::D3DSurface* target = Target(kSize, kSize);
    gpu::D3DDevice_SetRenderTarget(d_, 0, target);
    gpu::D3DDevice_Clear(d_, 0, nullptr, gpu::kClearTarget, kClear, 1.0f, 0, 0);
    DrawBackdropLayers(g, reflection);
    gpu::RgbaImage image = Read(target);
    g.pointSprites->vertexCount = sprites;
    g.dynamicMesh->drawnVertexCount = sparks;
    if (g.particleSystem == nullptr) g.particleSystem.reset(particles);
    return image;
  }

  // The clear colour plus what each of `parts` added to it, channel by channel.
  static gpu::RgbaImage Additive(const std::vector<const gpu::RgbaImage*>& parts) {
    gpu::RgbaImage sum = *parts[0];
    const uint8_t clear[3] = {0x10, 0x10, 0x10};
    for (size_t i = 0; i < sum.rgba.size(); ++i) {
      if (i % 4 == 3) continue;
      int v = clear[i % 4];
      for (const gpu::RgbaImage* part : parts) v += int{part->rgba[i]} - clear[i % 4];
      sum.rgba[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    }
    return sum;
  }
  static int Lit(const gpu::RgbaImage& image) {
    int n = 0;
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
      n += image.rgba[i] != 0x10 || image.rgba[i + 1] != 0x10 || image.rgba[i + 2] != 0x10;
    }
    return n;
  }
  static gpu::RgbaImage ColourOnly(gpu::RgbaImage image) {
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
  }

  testing::MemoryGameFiles files_;
};

TEST_F(BackdropLayersGlTest, AllLayersEqualTheSingleLayersAddedAndTheReflectionHasNoParticles) {
  const gpu::RgbaImage sprites = Draw(kSprites, 0);
  const gpu::RgbaImage sparks = Draw(kSparks, 0);
  const gpu::RgbaImage particles = Draw(kParticles, 0);
  ASSERT_EQ(sprites.width, kSize);
  // Each layer alone draws something, and its own footprint: 16 x 16 and 6 x 6 sprites, an 8 x 8
  // spark, an 8 x 8 particle.
  EXPECT_EQ(Lit(sprites), 16 * 16 + 6 * 6);
  EXPECT_EQ(Lit(sparks), 8 * 8);
  EXPECT_EQ(Lit(particles), 8 * 8);
  const uint8_t* middle = &particles.rgba[(kSize / 2 * kSize + kSize / 2) * 4];
  EXPECT_NEAR(middle[0], 0x10 + 0x40, 2);
  EXPECT_NEAR(middle[1], 0x10 + 0x20, 2);
  EXPECT_NEAR(middle[2], 0x10 + 0x60, 2);

  ExpectImage(ColourOnly(Draw(kSprites | kSparks | kParticles, 0)),
              ColourOnly(Additive({&sprites, &sparks, &particles})), 2, "backdrop_main_pass");
  // The same particles published, but the reflection draws the shells and sparks only.
  ExpectImage(ColourOnly(Draw(kSprites | kSparks | kParticles, 1)),
              ColourOnly(Additive({&sprites, &sparks})), 2, "backdrop_reflection_pass");
}

}  // namespace
}  // namespace game
