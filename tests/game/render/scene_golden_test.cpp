// Whole frames of the built synthetic scene on the GL back end at 320 x 240, seen from the
// default camera with the bonus half on (so stars, outlines and windows show): composite on,
// composite off and wireframe, against golden pictures. Alpha is set opaque first: the display
// shows colour only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/flow/song_play.h"
#include "game/flow/startup_resources.h"
#include "game/flow/tuning_block.h"
#include "game/foundation/crt.h"
#include "game/render/render_init.h"
#include "game/render/scene.h"
#include "game/render/scene_animation.h"
#include "game/render/scene_render.h"
#include "runtime/gpu/call_tape.h"
#include "runtime/gpu/gl/gl_backend.h"
#include "runtime/gpu/headless_present.h"
#include "runtime/gpu/host_programs.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/game/render/render_fixture.h"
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
    UpdateViewPool(g, {0.0f, md.kTargetStartY, 0.0f});
    UpdateViewPool(g, {0.0f, md.kTargetStartY, 0.0f});
    BonusFactor() = 0.5f;
    GatedBonusFactor() = 0.5f;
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
    FrameConfig().debugWireframe = 0;
    RenderTest::TearDown();
  }

  // One frame, as the player sees it.
  std::vector<uint8_t> Frame() {
    RenderFrame();
    gpu::RgbaImage image = device().ReadPixels(device().lastSwapped());
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image.rgba;
  }
  void ExpectGolden(const std::string& name) {
    const std::vector<uint8_t> frame = Frame();
    if (::testing::Test::HasFailure()) return;
    EXPECT_TRUE(fwk::test::MatchesGolden(name, kWidth, kHeight, frame,
                                         fs::path(FWK_BINARY_DIR) / "test-images"));
  }

  gpu::HeadlessPresentTarget present_;
  testing::MemoryGameFiles files_;
};

TEST_F(SceneGoldenTest, CompositeOn) { ExpectGolden("scene_composite_on"); }

TEST_F(SceneGoldenTest, CompositeOff) {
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
  gpu::RgbaImage replayed = device().ReadPixels(front);
  for (size_t i = 3; i < replayed.rgba.size(); i += 4) replayed.rgba[i] = 255;
  const fwk::test::GoldenComparison diff =
      fwk::test::ComparePictures(kWidth, kHeight, replayed.rgba, captured);
  EXPECT_EQ(diff.differing, 0u);
}

}  // namespace
}  // namespace game
