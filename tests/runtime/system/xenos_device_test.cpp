// The game's device as the xenos graphics system makes it: no call log, swaps paced by the
// presentation interval, texture files opened only through the runtime's console devices.
#include "runtime/system/xenos_device.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/texture_loader.h"
#include "runtime/runtime.h"
#include "runtime/system/xenos_graphics_system.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "tests/runtime/gpu/manual_clock.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_title.h"

namespace loom::system {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A target with no sink, for tests that look at the device and not at the frames.
std::shared_ptr<XenosPresentTarget> NowhereTarget() {
  return std::make_shared<XenosPresentTarget>(nullptr);
}

// Fills each frame it reads with the frame's number, counting the reads.
class NumberedFrames final : public gpu::FrameReader {
 public:
  image::RgbaImage ReadPixels() override {
    image::RgbaImage image;
    ReadPixelsInto(image);
    return image;
  }
  void ReadPixelsInto(image::RgbaImage& image) override {
    image.width = 4;
    image.height = 2;
    image.rgba.resize(4 * 2 * 4);
    // The count goes up before the fill, so the first frame is all 1s and the twelfth all 12s;
    // each has 4 * 2 * 4 = 32 bytes.
    std::fill(image.rgba.begin(), image.rgba.end(), static_cast<uint8_t>(++reads));
  }
  int reads = 0;
};

// The target reads each swap into a buffer of a frame the sink has let go of: a frame the sink
// still holds is never written over, whatever it does with the frames.
TEST(XenosPresentTarget, AFrameIsReadIntoABufferOnlyOnceTheSinkHasDroppedIt) {
  // The sink below refers to these three, so they are declared before the target and outlive it.
  std::vector<std::shared_ptr<const image::RgbaImage>> held;
  std::shared_ptr<const image::RgbaImage> latest;
  std::vector<const uint8_t*> buffers;
  auto target =
      std::make_shared<XenosPresentTarget>([&](std::shared_ptr<const image::RgbaImage> frame) {
        // The address of the pixels tells the buffers apart, so a buffer used again shows up as a
        // repeated address.
        buffers.push_back(frame->rgba.data());
        if (buffers.size() <= 3) held.push_back(frame);  // the first three are kept for good
        latest = std::move(frame);                       // the rest only until the next one
      });
  NumberedFrames reader;
  for (int i = 0; i < 12; ++i) target->Present(gpu::PresentedFrame{}, reader);
  ASSERT_EQ(reader.reads, 12);
  for (size_t i = 0; i < held.size(); ++i) {
    // Frame i was filled with i + 1. Had a later swap reused the buffer of held[0], it would hold
    // that swap's number instead of 1.
    EXPECT_EQ(held[i]->rgba, std::vector<uint8_t>(32, static_cast<uint8_t>(i + 1))) << i;
  }
  EXPECT_EQ(latest->rgba, std::vector<uint8_t>(32, 12));
  // Once the kept frames are out of the way, later swaps take turns with a few buffers.
  std::set<const uint8_t*> later(buffers.begin() + 6, buffers.end());
  // While latest holds one buffer the next swap needs another, and the first is free again once
  // latest moves on, so two are enough. Counting starts at the seventh swap, when the three kept
  // frames are long past.
  EXPECT_LE(later.size(), 2u);
}

TEST(XenosDevice, KeepsNoCallLog) {
  auto device = CreateXenosDevice(NowhereTarget(), {});
  gpu::D3DSurfaceParameters params;
  gpu::D3DSurface* target =
      gpu::D3DDevice_CreateSurface(device.get(), 8, 8, gpu::kFormatARGB8, 0, &params);
  gpu::D3DDevice_SetRenderTarget(device.get(), 0, target);
  gpu::D3DDevice_SetRenderState_ZEnable(device.get(), 0);
  gpu::D3DDevice_Clear(device.get(), 0, nullptr, gpu::kClearTarget, 0, 1.0f, 0, 0);
  gpu::D3DDevice_DrawVertices(device.get(), gpu::kTriangleList, 0, 3);
  gpu::D3DDevice_Swap(device.get(), nullptr, nullptr);
  // The log has to be empty even though the device has just made a surface, changed state,
  // cleared, drawn and swapped.
  EXPECT_TRUE(device->log().Snapshot().empty());
}

TEST(XenosDevice, SwapsArePacedByThePresentationInterval) {
  // The clock records the waits asked of it, so the pacing can be checked exactly and without
  // depending on real time.
  auto clock = std::make_shared<gpu::testing::ManualClock>();
  XenosDeviceOptions options;
  options.presentationInterval = gpu::kPresentIntervalOne;
  options.refreshRate = 50.0f;
  options.clock = clock;
  auto device = CreateXenosDevice(NowhereTarget(), options);
  gpu::D3DDevice_Swap(device.get(), nullptr, nullptr);
  gpu::D3DDevice_Swap(device.get(), nullptr, nullptr);
  // Two swaps make one wait: the first goes out at once, and the second waits a whole period, 1 /
  // 50 s = 20 ms.
  EXPECT_EQ(clock->waits, (std::vector<nanoseconds>{milliseconds(20)}));
}

TEST(XenosDevice, CreateDeviceTakesTheIntervalFromTheParametersAndTheRateFromTheMode) {
  // SDL's dummy driver needs no display. The variable has to be set before Initialize, because SDL
  // reads it when its video starts.
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  XenosGraphicsSystem graphics;
  ASSERT_EQ(graphics.Setup(context), status::kSuccess);
  gpu::XVideoMode mode;
  gpu::XGetVideoMode(&mode);
  // The video mode is shared beyond this test, so the old one is kept here and put back at the
  // end.
  const gpu::XVideoMode saved = mode;
  mode.refreshRate = 50.0f;
  // Has to precede the creation of the devices, which take their rate from the mode: 50 Hz gives
  // the 20 ms expected of interval one.
  gpu::SetVideoMode(mode);
  const struct {
    const char* name;
    bool hasParameters;
    uint32_t interval;
    int64_t periodMs;  // 0: not paced
  } cases[] = {{"interval one", true, gpu::kPresentIntervalOne, 20},
               {"immediate", true, gpu::kPresentIntervalImmediate, 0},
               {"no parameters", false, 0, 0}};
  for (const auto& c : cases) {
    gpu::D3DPresentParameters parameters;
    // Without parameters this value is not passed on: the call gets a null pointer, and the device
    // must then be unpaced.
    parameters.presentationInterval = c.interval;
    gpu::D3DDevice* made = nullptr;
    ASSERT_EQ(gpu::Direct3D_CreateDevice(0, 1, nullptr, 1, c.hasParameters ? &parameters : nullptr,
                                         &made),
              gpu::kOk);
    // The call returns a raw pointer that the caller owns, so each round frees its device before
    // the next is made.
    std::unique_ptr<gpu::D3DDevice> device(made);
    if (c.periodMs == 0) {
      // An unpaced device has no pacer at all, rather than one with a period of zero.
      EXPECT_EQ(device->swapPacer(), nullptr) << c.name;
    } else {
      ASSERT_NE(device->swapPacer(), nullptr) << c.name;
      EXPECT_EQ(device->swapPacer()->period(), milliseconds(c.periodMs)) << c.name;
    }
  }
  gpu::SetVideoMode(saved);
}

// Returns void because gtest's ASSERT macros can only be used in functions that do.
void WriteWhitePng(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  const std::vector<uint8_t> white(4 * 4 * 4, 0xFF);
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 4;
  png.height = 4;
  png.format = PNG_FORMAT_RGBA;
  // The row stride of 0 tells libpng that the rows are packed, here 4 * 4 = 16 bytes each; a
  // return of 0 means failure.
  ASSERT_NE(png_image_write_to_file(&png, file.string().c_str(), 0, white.data(), 0, nullptr), 0);
}

TEST(XenosDevice, TextureFilesOpenOnlyThroughTheRuntimesDevices) {
  fwk::test::TempFolder folder;
  WriteWhitePng(folder.path() / "game" / "Media" / "spark.png");
  // A real file just above the game root. Since it exists, a path leading to it can only be
  // answered with not found because the path itself is refused.
  WriteWhitePng(folder.path() / "outside.png");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ui::SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  auto graphics = std::make_unique<XenosGraphicsSystem>();
  ASSERT_EQ(graphics->Setup(context), status::kSuccess);
  PathConfig paths;
  paths.game_data_root = folder.path() / "game";
  Runtime runtime(paths);
  RuntimeConfig config;
  // The config takes over the graphics system, so the local pointer is empty from here on.
  config.graphics_system = std::move(graphics);
  ASSERT_EQ(runtime.Setup(fwk::test::TestTitleImageInfo(), std::move(config)), status::kSuccess);

  gpu::D3DPresentParameters parameters;
  parameters.presentationInterval = gpu::kPresentIntervalImmediate;
  gpu::D3DDevice* made = nullptr;
  ASSERT_EQ(gpu::Direct3D_CreateDevice(0, 1, nullptr, 1, &parameters, &made), gpu::kOk);
  // Declared after the runtime, so the device is destroyed before it.
  std::unique_ptr<gpu::D3DDevice> device(made);
  // The very file that the first case opens as game:\Media\spark.png, here by its host path, which
  // must not work.
  const std::string hostPath = (folder.path() / "game" / "Media" / "spark.png").string();
  const struct {
    const char* file;
    gpu::HResult expected;
  } cases[] = {{"game:\\Media\\spark.png", gpu::kOk},
               {"game:\\..\\outside.png", gpu::kFileNotFound},
               {"game:\\Media\\..\\..\\outside.png", gpu::kFileNotFound},
               {"nodevice:\\Media\\spark.png", gpu::kFileNotFound},
               {hostPath.c_str(), gpu::kFileNotFound}};
  for (const auto& c : cases) {
    gpu::D3DTexture* texture = nullptr;
    EXPECT_EQ(gpu::D3DXCreateTextureFromFile(device.get(), c.file, &texture), c.expected) << c.file;
    // The texture pointer must be filled on success and stay null on every refusal.
    EXPECT_EQ(texture != nullptr, c.expected == gpu::kOk) << c.file;
  }
}

}  // namespace
}  // namespace loom::system
