/*
 * Drives the graphics system through its public calls: parsing a video mode, picking a GPU plugin
 * by name, presenting and counting frames, writing the latest one to disk, and preparing a shader
 * folder. Tests that need a window system choose the SDL video driver first, then initialise the
 * app context, then call Setup, and only after that present frames. The dummy driver covers the
 * run without a presenter. The offscreen driver covers the one with it, and tests that need OpenGL
 * skip where there is none. The last test goes through a guest device, whose swaps have to end up
 * in the same frame count.
 */
#include "runtime/system/xenos_graphics_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/gpu/d3d_api.h"
#include "runtime/image/image_file.h"
#include "runtime/image/rgba_image.h"
#include "runtime/system/gpu_plugin.h"
#include "runtime/ui/immediate_drawer.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace loom::system {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

std::shared_ptr<image::RgbaImage> SolidFrame(uint32_t width, uint32_t height) {
  auto image = std::make_shared<image::RgbaImage>();
  image->width = width;
  image->height = height;
  // Alpha is 0x80 like the colour, so a test can tell whether the writer makes it opaque. A 4x4
  // frame gets 64 bytes; width is widened first so the product is not formed in 32 bits.
  image->rgba.assign(size_t{width} * height * 4, 0x80);
  return image;
}

// The table sits on both sides of each limit: 64 is taken and 63 refused for either side,
// 1280x1024 is taken and 1281 or 1025 refused. The other refusals show that the whole text has to
// match: no sign, leading space, capital X, missing half or third number.
TEST(VideoModeFlagTest, AModeIsTakenOnlyAsWidthByHeightWithinTheConsolesLimits) {
  const struct {
    const char* text;
    bool taken;
    uint32_t width, height;
  } cases[] = {
      {"320x180", true, 320, 180}, {"64x64", true, 64, 64},   {"1280x1024", true, 1280, 1024},
      {"63x180", false, 0, 0},     {"320x63", false, 0, 0},   {"1281x720", false, 0, 0},
      {"1280x1025", false, 0, 0},  {"320", false, 0, 0},      {"x180", false, 0, 0},
      {"320x", false, 0, 0},       {"320X180", false, 0, 0},  {"-320x180", false, 0, 0},
      {"320x180x2", false, 0, 0},  {" 320x180", false, 0, 0}, {"", false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    gpu::XVideoMode mode;
    // A value set by the test, so the last check can show that parsing leaves the refresh rate
    // alone.
    mode.refreshRate = 50.0f;
    ASSERT_EQ(ParseVideoMode(c.text, mode), c.taken);
    // What the text does not name stays as it was; a refused text changes nothing.
    EXPECT_EQ(mode.displayWidth, c.taken ? c.width : 1280u);
    EXPECT_EQ(mode.displayHeight, c.taken ? c.height : 720u);
    EXPECT_TRUE(mode.widescreen && mode.highDefinition);
    EXPECT_EQ(mode.refreshRate, 50.0f);
  }
}

TEST(GpuPluginTest, OnlyXenosIsKnownAndNamesCompareExactly) {
  // Has to exist before the calls below, as it collects what they log.
  fwk::test::CategoryCapture gpu("gpu");
  EXPECT_NE(LoadGpuPlugin("xenos", "any"), nullptr);
  EXPECT_EQ(LoadGpuPlugin("Xenos", "any"), nullptr);
  EXPECT_EQ(LoadGpuPlugin("", "any"), nullptr);
  EXPECT_THAT(gpu.Texts(), Contains(HasSubstr("No GPU plugin is named 'Xenos'")));
}

TEST(XenosGraphicsSystemTest, HeadlessWithoutOpenGLHasNoPresenterYetCountsFrames) {
  // The 1 overwrites a driver the environment already names. It has to happen before Initialize,
  // when SDL picks its video driver.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  // Declared after the context, so it is destroyed first, while the context it was set up with
  // still exists.
  XenosGraphicsSystem graphics;
  ASSERT_EQ(graphics.Setup(context), status::kSuccess);
  EXPECT_EQ(graphics.presenter(), nullptr);
  EXPECT_EQ(graphics.immediate_drawer_provider(), nullptr);
  EXPECT_TRUE(graphics.PresentGuestFrame(SolidFrame(4, 4)));
  EXPECT_EQ(graphics.frame_count(), 1u);
  // Setup works once per object; a second call fails even with the same context.
  EXPECT_EQ(graphics.Setup(context), status::kUnsuccessful);
}

// The latest frame handed over is the one written, opaque; before any there is nothing to write.
TEST(XenosGraphicsSystemTest, WritesTheLatestPresentedFrame) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  XenosGraphicsSystem graphics;
  ASSERT_EQ(graphics.Setup(context), status::kSuccess);
  fwk::test::TempFolder folder;
  const std::filesystem::path path = folder.path() / "frame.png";
  EXPECT_FALSE(graphics.WriteLatestFrame(path));
  EXPECT_FALSE(std::filesystem::exists(path));

  graphics.PresentGuestFrame(SolidFrame(4, 4));
  // Differs from the first frame in size and in one byte, so a writer that kept the first frame
  // could not pass.
  auto second = SolidFrame(2, 3);
  second->rgba[0] = 0x11;
  graphics.PresentGuestFrame(second);
  ASSERT_TRUE(graphics.WriteLatestFrame(path));
  std::string error;
  const auto written = image::ReadImageFile(path, &error);
  ASSERT_TRUE(written.has_value()) << error;
  EXPECT_EQ(written->width, 2u);
  EXPECT_EQ(written->height, 3u);
  // The colour as handed over, the alpha opaque.
  std::vector<uint8_t> expected = second->rgba;
  // Alpha is the last byte of each pixel: indices 3, 7 and so on up to 23 for the six pixels of a
  // 2x3 frame.
  for (size_t i = 3; i < expected.size(); i += 4) expected[i] = 255;
  EXPECT_EQ(written->rgba, expected);
  // The writer does not create a missing parent folder; it reports failure.
  EXPECT_FALSE(graphics.WriteLatestFrame(folder.path() / "no such folder" / "frame.png"));

  // A frame stepped without drawing is counted and leaves nothing to write: never the frame
  // before it in its place.
  EXPECT_TRUE(graphics.PresentGuestFrame(nullptr));
  // Two drawn frames and the empty one.
  EXPECT_EQ(graphics.frame_count(), 3u);
  // The file from the earlier write has to go, or the existence check below would find it.
  std::filesystem::remove(path);
  EXPECT_FALSE(graphics.WriteLatestFrame(path));
  EXPECT_FALSE(std::filesystem::exists(path));
  graphics.PresentGuestFrame(SolidFrame(4, 4));
  EXPECT_TRUE(graphics.WriteLatestFrame(path));
}

TEST(XenosGraphicsSystemTest, WithOpenGLItOwnsThePresenterAndMakesDrawers) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  if (!context.has_opengl()) {
    GTEST_SKIP() << "the offscreen video driver offers no OpenGL here";
  }
  XenosGraphicsSystem graphics;
  ASSERT_EQ(graphics.Setup(context), status::kSuccess);
  ASSERT_NE(graphics.presenter(), nullptr);
  ASSERT_NE(graphics.immediate_drawer_provider(), nullptr);
  EXPECT_NE(graphics.immediate_drawer_provider()->CreateImmediateDrawer(), nullptr);
  // A frame whose pixels do not match its size is refused by the presenter, yet counted.
  auto bad = SolidFrame(4, 4);
  // Leaves 63 bytes where 4x4 pixels need 64.
  bad->rgba.pop_back();
  EXPECT_FALSE(graphics.PresentGuestFrame(bad));
  EXPECT_TRUE(graphics.PresentGuestFrame(SolidFrame(4, 4)));
  EXPECT_EQ(graphics.frame_count(), 2u);
}

// Initialize is deliberately not called on this context, and Setup has to report that instead of
// going on.
TEST(XenosGraphicsSystemTest, SetupNeedsAnInitialisedWindowSystem) {
  ui::SDLWindowedAppContext context;
  XenosGraphicsSystem graphics;
  EXPECT_EQ(graphics.Setup(context), status::kUnsuccessful);
}

TEST(XenosGraphicsSystemTest, ShaderStorageIsAFolderPerTitleBelowTheCache) {
  fwk::test::TempFolder folder;
  XenosGraphicsSystem graphics;
  // The title number becomes the folder name as eight hexadecimal digits. The test does not make
  // the cache folder itself, so the call has to create the whole path.
  graphics.InitializeShaderStorage(folder.path() / "cache", 0x4E4D2017u, true);
  EXPECT_EQ(graphics.shader_storage_path(), folder.path() / "cache" / "shaders" / "4E4D2017");
  EXPECT_TRUE(std::filesystem::is_directory(graphics.shader_storage_path()));

  // A cache root that is a file: logged, nothing prepared.
  const auto file = folder.WriteFile("plain_file", "x");
  XenosGraphicsSystem other;
  fwk::test::CategoryCapture gpu("gpu");
  other.InitializeShaderStorage(file, 0x4E4D2017u, true);
  EXPECT_TRUE(other.shader_storage_path().empty());
  EXPECT_THAT(gpu.Texts(), Contains(HasSubstr("Cannot create the shader storage folder")));
}

TEST(XenosGraphicsSystemTest, TheGamesDeviceSwapsIntoTheGraphicsSystem) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  // Held by pointer so that it can be destroyed in the middle of the test, before the device.
  auto graphics = std::make_unique<XenosGraphicsSystem>();
  ASSERT_EQ(graphics->Setup(context), status::kSuccess);
  gpu::D3DDevice* device = nullptr;
  // The graphics system is not among the arguments, yet the count below shows that swaps of this
  // device reach it. Setup therefore comes first.
  ASSERT_EQ(gpu::Direct3D_CreateDevice(0, 1, nullptr, 0, nullptr, &device), gpu::kOk);
  // Takes ownership before the possible skip, so the device is freed on that way out too.
  std::unique_ptr<gpu::D3DDevice> owned(device);
  if (!device->caps().executesDraws) {
    GTEST_SKIP() << "no OpenGL 4.5 context for the device here";
  }
  gpu::D3DBaseTexture* front = gpu::D3DDevice_CreateTexture(
      device, 8, 8, 1, 1, 0, gpu::kFormatARGB8, 0, gpu::kResourceTypeTexture);
  gpu::D3DDevice_Swap(device, front, nullptr);
  // Waits for the swap to be carried out before the count is read.
  gpu::D3DDevice_BlockUntilIdle(device);
  EXPECT_EQ(graphics->frame_count(), 1u);

  // Once the graphics system is gone, the device it made swaps into nothing.
  graphics.reset();
  // Nothing is left to count this swap; the test passes if the device gets through it without
  // touching the destroyed object.
  gpu::D3DDevice_Swap(device, front, nullptr);
  gpu::D3DDevice_BlockUntilIdle(device);
}

}  // namespace
}  // namespace loom::system
