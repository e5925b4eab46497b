// The particle drawer: its textures from files, and the draw of the particle system's published
// quads on the recording device and on the GL back end.
#include "game/render/particle_drawer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "game/fireworks/particle_system.h"
#include "game/render/display_setup.h"
#include "game/shaders/shader_set.h"
#include "runtime/gpu/call_log.h"
#include "runtime/image/image_file.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/render/render_fixture.h"
#include "tests/game/render/render_gl_fixture.h"
#include "tests/support/temp_folder.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using gpu::CallId;

// One particle as the fireworks write it: a square of half size `h` around (x, y, z).
void WriteQuad(ParticleVertex* out, float x, float y, float z, float h, uint32_t argb) {
  // The corners go round the square, as a quad list needs; a zigzag order would fold the quad over
  // itself. The texture coordinates match them: u grows with x and v with y.
  const float corners[4][2] = {{-h, -h}, {-h, h}, {h, h}, {h, -h}};
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int k = 0; k < 4; ++k) {
    // Seven 4-byte fields make the 28-byte stride that the draw test expects.
    out[k] = {x + corners[k][0], y + corners[k][1], z, argb, uv[k][0], uv[k][1], 0.0f};
  }
}

// The system's next output holds `quads` particles (a grid of small squares), then it publishes.
void PublishQuads(ParticleSystem& system, uint32_t quads, uint32_t argb = 0xFF806040u) {
  // The slot after the published one, wrapping at the end, so the output being drawn is not
  // overwritten.
  const uint32_t next = (system.outputIndex.load() + 1) % kParticleOutputCount;
  for (uint32_t i = 0; i < quads; ++i) {
    WriteQuad(system.vertexData[next] + 4 * i, 0.1f * static_cast<float>(i), 0.0f, 0.5f, 0.5f,
              argb);
  }
  // Counts particles, not vertices: 3 here become 12 vertices in the draw. It must be set before
  // the output is published.
  system.liveCount = quads;
  system.PublishOutput();
}

// Puts a recording device, a particle system and the shader set in place and gives the drawer two
// blank textures directly, so drawing is tested without picture files.
class ParticleDrawerTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // The device comes first, since the textures below are created on it.
    Display().device = gpu::CreateDevice({}).release();  // the fixture's tear-down deletes it
    Game().particleSystem = std::make_unique<ParticleSystem>();
    Game().particleSystem->Init();
    CreateShaderSet();
    for (gpu::D3DTexture** t : {&drawer_.particleTexture, &drawer_.sparkleTexture}) {
      *t = static_cast<gpu::D3DTexture*>(gpu::D3DDevice_CreateTexture(
          &device(), 4, 4, 1, 1, 0, gpu::kFormatARGB8Swapped, 0, gpu::kResourceTypeTexture));
    }
  }
  void TearDown() override {
    // The particle system is held by the global game record, so it is dropped here, before the
    // device goes, and does not reach the next test.
    Game().particleSystem.reset();
    RenderTest::TearDown();
  }
  ParticleDrawer drawer_;
};

TEST_F(ParticleDrawerTest, NoLiveParticleTouchesNothing) {
  Game().particleSystem->PublishOutput();  // nothing lives
  // Cleared after publishing, so the log can hold only what Draw itself calls.
  device().log().Clear();
  drawer_.Draw(0);
  EXPECT_TRUE(device().log().Snapshot().empty());
  // Nor does a drawer before the particle system exists.
  Game().particleSystem.reset();
  drawer_.Draw(0);
  EXPECT_TRUE(device().log().Snapshot().empty());
}

TEST_F(ParticleDrawerTest, DrawsThePublishedQuadsWithTheChosenSlotTexturesAndTime) {
  struct Case {
    uint32_t plainShader;
    ShaderSlotId slot;
  };
  // Published once for all three draws: drawing does not use the output up.
  PublishQuads(*Game().particleSystem, 3);
  drawer_.AdvanceTime(2.5f);
  drawer_.AdvanceTime(1.25f);  // a store: the time may go back
  // Zero picks the sparkle slot; 7 shows that the choice is zero against nonzero, not a comparison
  // with 1.
  for (const Case c :
       {Case{0, SHADER_PARTICLE_SPARKLE}, Case{1, SHADER_PARTICLE}, Case{7, SHADER_PARTICLE}}) {
    SCOPED_TRACE(c.plainShader);
    device().log().Clear();
    drawer_.Draw(c.plainShader);
    const gpu::DeviceState& state = device().state();
    EXPECT_EQ(state.vertexShader, ShaderSlots()[c.slot].vertexShader);
    EXPECT_EQ(state.pixelShader, ShaderSlots()[c.slot].pixelShader);
    EXPECT_EQ(state.declaration, ShaderSlots()[c.slot].declaration);
    // A constant register has four floats, so register 32 starts at index 128; the time fills all
    // four lanes.
    for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(state.vertexConstants[32 * 4 + lane], 1.25f);
    EXPECT_EQ(state.textures[0], drawer_.particleTexture);
    EXPECT_EQ(state.textures[16], drawer_.sparkleTexture);
    EXPECT_EQ(state.streamSource, Game().particleSystem->GetVertexBuffer());
    EXPECT_EQ(state.streamOffset, 0u);
    EXPECT_EQ(state.streamStride, 28u);
    const auto draws = device().log().Of(CallId::kDrawVertices);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], gpu::kQuadList);
    EXPECT_EQ(draws[0].args[1], 0u);
    // 3 particles of 4 vertices each.
    EXPECT_EQ(draws[0].args[2], 12u);
  }
  // A count that is not whole quads draws the whole quads only.
  ParticleSystem& system = *Game().particleSystem;
  // Stored straight into the published slot, since publishing whole particles gives multiples of
  // 4. Of 6 vertices one quad is whole, so 4 are drawn.
  system.vertexCounts[system.outputIndex.load()].store(6);
  device().log().Clear();
  drawer_.Draw(0);
  const auto draws = device().log().Of(CallId::kDrawVertices);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].args[2], 4u);
}

// The two textures come from the module's file names through the device's resolver.
class ParticleDrawerFilesTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    gpu::DeviceConfig config;
    // The resolver keeps a pointer to the fixture, so the device must not outlive it.
    config.resolvePath = [this](std::string_view name) { return HostPath(name); };
    Display().device = gpu::CreateDevice(std::move(config)).release();
  }
  std::filesystem::path HostPath(std::string_view consolePath) const {
    // Keeps what follows the last backslash. Without one, rfind returns npos, and adding 1 wraps
    // to 0, so the whole name is kept.
    std::string name(consolePath.substr(consolePath.rfind('\\') + 1));
    return folder_.path() / name;
  }
  void WritePicture(const std::string& file) {
    // 8 x 8 pixels of four bytes, all opaque white.
    const std::vector<uint8_t> white(8 * 8 * 4, 0xFF);
    ASSERT_TRUE(loom::image::WritePngFile(HostPath(file), 8, 8, white));
  }
  fwk::test::TempFolder folder_;
};

TEST_F(ParticleDrawerFilesTest, LoadsBothTexturesFromTheirFiles) {
  const auto& md = md::Data();
  WritePicture(md.particleTextureFile);
  WritePicture(md.sparkleTextureFile);
  ParticleDrawer drawer;
  EXPECT_EQ(LoadTextureOrFail(&drawer), &drawer);
  ASSERT_NE(drawer.particleTexture, nullptr);
  ASSERT_NE(drawer.sparkleTexture, nullptr);
  // Guards against one file being loaded for both.
  EXPECT_NE(drawer.particleTexture, drawer.sparkleTexture);
  EXPECT_EQ(drawer.sparkleTexture->width, 8u);
  // 8, 4, 2 and 1 texels wide make four levels.
  EXPECT_EQ(drawer.particleTexture->levels, 4u);  // the full chain
}

// Each case supplies one picture and expects the message of the other, so a swapped pair of
// messages would fail.
TEST_F(ParticleDrawerFilesTest, AMissingFileIsADamagedDiscNamingItsTexture) {
  const auto& md = md::Data();
  struct Case {
    const std::string* present;
    const std::string* message;
  };
  for (const Case c : {Case{&md.sparkleTextureFile, &md.particleTextureMessage},
                       Case{&md.particleTextureFile, &md.sparkleTextureMessage}}) {
    SCOPED_TRACE(*c.message);
    // Emptied first, or the picture of the previous case would still be there and nothing would be
    // missing.
    std::filesystem::remove_all(folder_.path());
    std::filesystem::create_directories(folder_.path());
    WritePicture(*c.present);
    // The loader ends the process, so it runs in a child. The match is made on the child's stderr,
    // hence the log redirection, and the message is escaped because it is plain text, not a
    // pattern.
    EXPECT_EXIT(
        {
          testing::LogToStderrForDeathTest();
          ParticleDrawer drawer;
          LoadTextureOrFail(&drawer);
        },
        testing::EndedWithFailureStatus, testing::RegexEscape(*c.message));
  }
}

// On the GL back end: a published quad lands where its corners say, in its colour.
class ParticleDrawerGlTest : public testing::RenderGlTest {
 protected:
  void SetUp() override {
    RenderGlTest::SetUp();
    // Without a GL device the rest of the set-up is left out; the tear-down's reset of an empty
    // pointer does no harm.
    if (d_ == nullptr) return;
    Game().particleSystem = std::make_unique<ParticleSystem>();
    Game().particleSystem->Init();
  }
  void TearDown() override {
    Game().particleSystem.reset();
    RenderGlTest::TearDown();
  }
  static constexpr uint32_t kSize = 16;
};

TEST_F(ParticleDrawerGlTest, PublishedQuadsDrawInTheirColour) {
  gpu::D3DSurface* target = Target(kSize, kSize);
  ParticleDrawer drawer;
  drawer.particleTexture =
      static_cast<gpu::D3DTexture*>(UniformTexture(kSize, 0xFFFF0000u));  // body, no core
  // Black adds nothing, so the same colour is expected from both shaders.
  drawer.sparkleTexture = static_cast<gpu::D3DTexture*>(UniformTexture(kSize, 0xFF000000u));
  // One square from -0.5 to 0.5 on both axes; under the identity matrix it covers pixels 4 to 11
  // of the 16 each way.
  PublishQuads(*Game().particleSystem, 1);
  for (uint32_t plain : {0u, 1u}) {
    SCOPED_TRACE(plain);
    gpu::D3DDevice_SetRenderTarget(d_, 0, target);
    // Cleared in each round because the blend is additive: a second draw over the first would
    // double the colour.
    gpu::D3DDevice_Clear(d_, 0, nullptr, gpu::kClearTarget, 0, 1.0f, 0, 0);
    // What the backdrop pass sets before it: the view-projection, the opacity, the blend.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float opacity[4] = {1, 1, 1, 1};
    gpu::D3DDevice_SetVertexShaderConstantF(d_, 0, identity, 4);
    gpu::D3DDevice_SetVertexShaderConstantF(d_, 4, opacity, 1);
    gpu::D3DDevice_SetRenderState_ZEnable(d_, 0);
    // With culling off, the winding of the quad cannot hide it.
    gpu::D3DDevice_SetRenderState_CullMode(d_, 0);
    SetBlendAdditive();
    drawer.Draw(plain);
    const gpu::RgbaImage image = Read(target);
    ASSERT_EQ(image.width, kSize);
    auto pixel = [&image](uint32_t x, uint32_t y) { return &image.rgba[(y * kSize + x) * 4]; };
    const uint8_t* centre = pixel(kSize / 2, kSize / 2);
    // The vertex colour 0xFF806040 holds red 0x80, green 0x60 and blue 0x40; the margin of 2
    // allows for rounding.
    EXPECT_NEAR(centre[0], 0x80, 2);
    EXPECT_NEAR(centre[1], 0x60, 2);
    EXPECT_NEAR(centre[2], 0x40, 2);
    const uint8_t* corner = pixel(1, 1);  // outside the quad's half of the target
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
  }
}

}  // namespace
}  // namespace game
