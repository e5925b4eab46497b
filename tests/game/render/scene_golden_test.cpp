// Whole frames of the built synthetic scene on the GL back end at 320 x 240, seen from the
// default camera with the bonus half on (so stars, outlines and windows show and the water has
// risen over the island's foot): composite on, composite off (the frame then shows the last
// composite, not this frame's scene) and wireframe, against golden pictures, and each golden
// failing on a frame with one fault injected; and the scene pass's stencil. Alpha is set opaque
// first: the display shows colour only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/fireworks/chart_script.h"
#include "game/fireworks/particle_system.h"
#include "game/flow/song_play.h"
#include "game/flow/startup_resources.h"
#include "game/flow/tuning_block.h"
#include "game/foundation/crt.h"
#include "game/foundation/firework_preset.h"
#include "game/foundation/static_data_file.h"
#include "game/render/particle_drawer.h"
#include "game/render/render_init.h"
#include "game/render/renderer.h"
#include "game/render/scene.h"
#include "game/render/scene_animation.h"
#include "game/render/scene_render.h"
#include "game/render/water.h"
#include "game/shaders/shader_programs.h"
#include "runtime/gpu/call_tape.h"
#include "runtime/gpu/gl/gl_backend.h"
#include "runtime/gpu/headless_present.h"
#include "runtime/gpu/host_programs.h"
#include "runtime/gpu/shader_container.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/game/render/render_fixture.h"
#include "tests/runtime/gpu/program_fault.h"
#include "tests/support/golden_image.h"

namespace game {
namespace {

namespace fs = std::filesystem;
namespace gpu = loom::gpu;

constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 240;

// game:\Folder\File under the built data's assets folder.
std::optional<fs::path> AssetPath(std::string_view name) {
  std::string relative(name);
  const std::string device = "game:\\";
  if (relative.rfind(device, 0) == 0) relative = relative.substr(device.size());
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  return fs::path(FWK_GAMEDATA_DIR) / "assets" / relative;
}

std::vector<uint8_t> AssetBytes(const std::string& name) {
  std::ifstream in(*AssetPath(name), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SceneGoldenTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    gpu::SetVideoMode({kWidth, kHeight, false, false, false, 60.0f});
    bool haveGl = true;
    gpu::SetDeviceFactory([this, &haveGl](const gpu::D3DPresentParameters*) {
      auto programs = std::make_shared<gpu::HostProgramLibrary>();
      auto backend = gpu::gl::CreateGlBackend([] { return gpu::gl::CreateSurfacelessContext(); },
                                              &present_, programs);
      gpu::DeviceConfig config;
      if (!backend) haveGl = false;
      config.backend = std::move(backend);
      config.programs = programs;
      config.resolvePath = AssetPath;
      return gpu::CreateDevice(std::move(config));
    });
    InitDisplay();
    gpu::SetDeviceFactory({});
    if (!haveGl) GTEST_SKIP() << "no OpenGL 4.5 core context (EGL surfaceless) on this machine";

    const auto& md = md::Data();
    files_.Add(md.sceneFile, AssetBytes(md.sceneFile));
    files_.Add(md.sceneBundleFile, AssetBytes(md.sceneBundleFile));
    SetSceneLightingFromImage(SceneLightingRecord());
    SetTuningBlockFromImage(Tuning());
    CrtSeed(1);
    InitRenderer();
    PublishParticleOutput();

    // The default camera at rest: its view, projection and the mirrored view of the water.
    GameInstance& g = Game();
    g.currentViewIndex = 0;
    Camera& camera = g.viewRecords[0];
    InitDefaultCamera(&camera);
    camera.fov = md.kGameFov;
    camera.aspect = static_cast<float>(kWidth) / static_cast<float>(kHeight);
    camera.world.SetRow(3, {0.0f, md.kStartCameraHeight, md.kStartCameraDistance});
    camera.LookAt({0.0f, md.kStartCameraHeight, 0.0f});
    g.songTime = 2.0f;
    g.targetWorldMatrix = Matrix::Identity();
    BonusFactor() = 0.5f;
    GatedBonusFactor() = 0.5f;
    // The water's height as the previous frame's scene pass published it, for the mirror.
    WaterHeight() = std::fma(GatedBonusFactor(), md.kWaterHeightScale, -md.kWaterHeightOffset);
    UpdateViewPool(g, {0.0f, md.kTargetStartY, 0.0f});
    UpdateViewPool(g, {0.0f, md.kTargetStartY, 0.0f});
    for (auto& e : History().entries) e = {0.9f, 0.7f, 0.3f, 1.0f};
    UpdateHistoryTexture();
  }
  void TearDown() override {
    SceneRecord().Reset();
    SceneTextures().Destroy();
    RenderResources() = RendererResources{};
    SceneTextureTable() = SceneTextureSet{};
    History() = SceneHistory{};
    BonusFactor() = GatedBonusFactor() = 0.0f;
    WaterHeight() = md::Data().reflectionHeight;
    FrameConfig().debugWireframe = 0;
    RenderTest::TearDown();
  }

  // One frame, as the player sees it.
  std::vector<uint8_t> Frame() {
    RenderFrame();
    gpu::RgbaImage image = device().ReadPixels(device().lastSwapped());
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    return fwk::test::Opaque(std::move(image.rgba));
  }
  void ExpectGolden(const std::string& name) {
    const std::vector<uint8_t> frame = Frame();
    if (::testing::Test::HasFailure()) return;
    const fs::path output = fs::path(FWK_BINARY_DIR) / "test-images";
    fs::create_directories(output);
    EXPECT_TRUE(fwk::test::MatchesGolden(name, kWidth, kHeight, frame, output));
  }

  gpu::HeadlessPresentTarget present_;
  testing::MemoryGameFiles files_;
};

TEST_F(SceneGoldenTest, CompositeOn) { ExpectGolden("scene_composite_on"); }

// With the composite off the frame's composite texture is not drawn again: the frame shows the
// last composite (here a solid frame's), with its glow, and not this frame's wireframe scene.
TEST_F(SceneGoldenTest, CompositeOff) {
  Frame();
  Game().songTime = 5.0f;
  FrameConfig().debugWireframe = 1;
  FrameConfig().compositeEnabled = 0;
  ExpectGolden("scene_composite_off");
}

TEST_F(SceneGoldenTest, Wireframe) {
  FrameConfig().debugWireframe = 1;
  ExpectGolden("scene_wireframe");
}

// A frame's call tape, replayed on its device after the scene has moved on, draws the same
// picture into the same front buffer.
TEST_F(SceneGoldenTest, AFramesTapeDrawsTheSamePictureAgain) {
  Frame();
  gpu::CallTape tape;
  device().StartTape(tape);
  const std::vector<uint8_t> captured = Frame();
  device().StopTape();
  gpu::D3DBaseTexture* front = device().lastSwapped();
  Game().songTime = 5.0f;
  FrameConfig().debugWireframe = 1;
  for (int i = 0; i < 3; ++i) Frame();
  gpu::ReplayTape(device(), tape);
  ASSERT_EQ(device().lastSwapped(), front);
  const gpu::RgbaImage replayed = device().ReadPixels(front);
  const fwk::test::GoldenComparison diff =
      fwk::test::ComparePictures(kWidth, kHeight, replayed.rgba, captured);
  EXPECT_EQ(diff.differing, 0u);
}

// A frame with one fault injected must fail the golden the correct frame matches: the limits of
// the golden comparison are tight enough to see each. The program faults go in through the
// device's program library before the first frame links the programs.
struct GoldenFault {
  const char* name;
  uint32_t program;  // 0: the frame is altered after it is read back
  const char* correct;
  const char* faulty;
  int shift;  // levels added to every colour channel
};

class SceneGoldenFaultTest : public SceneGoldenTest,
                             public ::testing::WithParamInterface<GoldenFault> {};

TEST_P(SceneGoldenFaultTest, TheGoldenFails) {
  if (fwk::test::UpdatingGoldens()) GTEST_SKIP() << "the goldens are being rewritten";
  const GoldenFault& fault = GetParam();
  if (fault.program != 0) {
    ASSERT_TRUE(gpu::testing::ReplaceInProgram(device().programs(), fault.program, fault.correct,
                                               fault.faulty));
  }
  EXPECT_TRUE(fwk::test::FailsGolden("scene_composite_on", kWidth, kHeight, Frame(), fault.shift));
}

INSTANTIATE_TEST_SUITE_P(
    GoldenFaults, SceneGoldenFaultTest,
    ::testing::Values(GoldenFault{"OutlineTermZeroed", shaders::kPixelOutline,
                                  "+ 0.5 * e * B * c[2]", "+ 0.0 * e * B * c[2]", 0},
                      GoldenFault{"FogOff", shaders::kPixelScene, "return mix(colour, c[14], f);",
                                  "return colour;", 0},
                      GoldenFault{"FogOffOverTheWater", shaders::kPixelWater,
                                  "return mix(colour, c[14], f);", "return colour;", 0},
                      GoldenFault{"EveryChannelFourLevelsUp", 0, "", "", 4}),
    [](const ::testing::TestParamInfo<GoldenFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace game

namespace game {
namespace {

// The scene as the game shows it once a song has started: the shadow and lights maps made after
// loading, the models riding their paths, and a scripted chart's bursts in front of it, drawn by
// the particle drawer with the built data's textures as the chart stands at 1.75 s.
class SceneBurstGoldenTest : public SceneGoldenTest {
 protected:
  static constexpr int kBurstFrame = 105;

  void SetUp() override {
    SceneGoldenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const auto& md = md::Data();
    savedPresets_ = FireworkPresets();
    for (int preset = 0; preset < kFireworkPresetCount; ++preset) {
      const std::string file(FireworkPresetFileName(preset));
      files_.Add(file, AssetBytes(file));
      LoadFireworkPreset(FireworkPresets()[static_cast<size_t>(preset)], file);
    }
    files_.Add(md.kColourTableFile, AssetBytes(md.kColourTableFile));
    LoadStaticDataFile(StaticData(), md.kColourTableFile, 16, 5);

    RenderShadowMap();
    RenderLightsMap();

    // Three strong shells bursting 30 units in front of the default camera.
    const auto script = ParseChartScript(
        "0.10 1.0 2 0 0 0  -6 0 -90  -6 30 -90  0.95\n"
        "0.25 1.0 7 6 6 0   5 0 -90   5 33 -90  0.95\n"
        "0.40 1.0 4 4 4 1   0 0 -90   0 27 -90  0.95\n",
        nullptr);
    ASSERT_TRUE(script.has_value());
    GameInstance& g = Game();
    // The fireworks' pass matrix starts from the world the game object starts with.
    g.baseWorldMatrix = Matrix::Identity();
    UpdateViewPool(g, {0.0f, md.kTargetStartY, 0.0f});
    g.particleSystem = std::make_unique<ParticleSystem>();
    g.particleSystem->Init();
    CrtSeed(1);
    RandomSeed() = 2024;
    ASSERT_GT(PlayChartScriptTo(*script, kBurstFrame, 60.0f, 1, *g.particleSystem), 0u);
    g.particleDrawer = std::make_unique<ParticleDrawer>();
    LoadTextureOrFail(g.particleDrawer.get());
    g.particleDrawer->AdvanceTime(static_cast<float>(kBurstFrame) / 60.0f);
  }
  void TearDown() override {
    GameInstance& g = Game();
    g.particleDrawer.reset();
    g.particleSystem.reset();
    g.baseWorldMatrix = Matrix{};
    ResetSceneMaps();
    StaticData().rows.clear();
    FireworkPresets() = savedPresets_;
    SceneGoldenTest::TearDown();
  }

  FireworkPresetTable savedPresets_{};
};

// The golden is the second frame: the first after the maps reflects no sky (the last shadow
// caster leaves the alpha test on for the reflection's sky), and must not stand for the water.
TEST_F(SceneBurstGoldenTest, MapsPathModelsAndBursts) {
  const std::vector<uint8_t> first = Frame();
  ExpectGolden("scene_maps_bursts");
  if (fwk::test::UpdatingGoldens() || HasFailure()) return;
  EXPECT_TRUE(fwk::test::FailsGolden("scene_maps_bursts", kWidth, kHeight, first, 0))
      << "the first frame's water matches the golden";
}

// The scene pass alone, then its stencil as grey levels: the stencil view drawn through a probe
// program into the scene target.
class SceneStencilTest : public SceneGoldenTest {
 protected:
  static constexpr uint32_t kStencilProbe = 0xFFFF1001u;

  std::vector<uint8_t> StencilAfterScenePass() {
    DisplayTargets& d = Display();
    const float clear[4] = {0, 0, 0, 0};
    gpu::D3DDevice_SetRenderTargetThunk(d.device, 0, d.sceneTarget);
    gpu::D3DDevice_SetDepthStencilSurface(d.device, d.sceneDepthSurface);
    gpu::D3DDevice_Clear(d.device, 0, nullptr, 0x3F, 0, 1.0f, 0xFF, 0);
    RenderScene(0);
    gpu::D3DDevice_Resolve(d.device, 0x14, nullptr, d.sceneDepthTexture, nullptr, 0, 0, clear, 1.0f,
                           0xFF, nullptr);
    gpu::D3DDevice_Resolve(d.device, 0x300, nullptr, d.sceneTexture, nullptr, 0, 0, clear, 1.0f,
                           0xFF, nullptr);

    device().programs().Add(kStencilProbe, gpu::ShaderStage::kPixel,
                            "in vec4 v_TEXCOORD0;\n"
                            "layout(binding = 0) uniform usampler2D s0;\n"
                            "void main() { oC0 = vec4(float(texture(s0, v_TEXCOORD0.xy).r) / "
                            "255.0); }\n");
    const auto code = gpu::BuildHostShaderContainer(gpu::ShaderStage::kPixel, kStencilProbe);
    gpu::D3DDevice_SetRenderTargetThunk(d.device, 0, d.sceneTarget);
    gpu::D3DDevice_SetDepthStencilSurface(d.device, nullptr);
    BindShaderSlot(SHADER_COPY);
    gpu::D3DDevice_SetPixelShader(d.device,
                                  gpu::D3DDevice_CreatePixelShader(d.device, code.data()));
    gpu::D3DDevice_SetTexture(d.device, 0, d.sceneStencilView);
    gpu::D3DDevice_SetRenderState_CullMode(d.device, 0);
    const SurfaceDesc& size = RenderStateRecord().scene;
    DrawFullScreenQuad(1, static_cast<float>(size.width), static_cast<float>(size.height));
    gpu::D3DDevice_Resolve(d.device, 0x100, nullptr, d.sceneTexture, nullptr, 0, 0, clear, 1.0f,
                           0xFF, nullptr);
    const gpu::RgbaImage image = device().ReadPixels(d.sceneTexture);
    EXPECT_EQ(image.width, kWidth);
    std::vector<uint8_t> stencil;
    for (size_t i = 0; i < image.rgba.size(); i += 4) stencil.push_back(image.rgba[i]);
    return stencil;
  }
  static uint8_t At(const std::vector<uint8_t>& stencil, uint32_t x, uint32_t y) {
    return stencil[size_t(y) * kWidth + x];
  }
};

TEST_F(SceneStencilTest, GeometryAndSkyMarkZeroAndTheWater255) {
  const std::vector<uint8_t> stencil = StencilAfterScenePass();
  ASSERT_EQ(stencil.size(), size_t{kWidth} * kHeight);
  struct Probe {
    const char* what;
    uint32_t x, y;
    uint8_t value;
  };
  const Probe probes[] = {{"sky", 160, 10, 0},
                          {"tower", 75, 40, 0},
                          {"house", 175, 68, 0},
                          {"water, near", 160, 225, 255},
                          {"water, left", 20, 150, 255}};
  for (const Probe& p : probes) EXPECT_EQ(At(stencil, p.x, p.y), p.value) << p.what;
  // The water's region: a band below the horizon, the sky's above it.
  for (uint32_t y = 0; y < kHeight; y += 8) {
    const uint8_t v = At(stencil, 300, y);
    if (y < 100) {
      EXPECT_EQ(v, 0) << y;
    } else if (y > 140) {
      EXPECT_EQ(v, 255) << y;
    }
  }
}

TEST_F(SceneStencilTest, WhereNothingDrawsTheClearValueStays) {
  SceneRecord().batchInfos.clear();
  // Nor do the models riding the paths.
  SceneRecord().kind7Count = 0;
  SceneRecord().kind8Count = 0;
  SceneRecord().kind9Count = 0;
  Tuning().waterEnabled = 0;
  RenderResources().starVertexBuffer = nullptr;
  const std::vector<uint8_t> stencil = StencilAfterScenePass();
  ASSERT_FALSE(stencil.empty());
  EXPECT_EQ(std::count(stencil.begin(), stencil.end(), uint8_t{255}),
            static_cast<std::ptrdiff_t>(stencil.size()));
}

}  // namespace
}  // namespace game
