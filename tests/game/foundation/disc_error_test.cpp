#include "game/foundation/disc_error.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <memory>
#include <string>

#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/d3d_constants.h"
#include "runtime/gpu/device.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xam_ui.h"
#include "tests/game/foundation/disc_error_expect.h"

namespace game {
namespace {

using loom::gpu::CallId;

// The dirty-disc screen as the box shows it: the system's text only; what failed is in the log.
const std::string kScreen =
    "BOX\\[The game data could not be read\\..*the log names what failed\\.\\]";

class DiscErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    device_ = loom::gpu::CreateDevice(loom::gpu::DeviceConfig{});
    Display().device = device_.get();
    for (auto*& texture : Display().frontBuffers) {
      texture = loom::gpu::D3DDevice_CreateTexture(device_.get(), 4, 4, 1, 1, 0,
                                                   loom::gpu::kFormatARGB8, 0, 3);
    }
    Display().frontIndex = 0;
    MainThreadId() = md::Data().mainThreadId;
  }
  void TearDown() override { Display() = DisplayTargets{}; }

  std::unique_ptr<loom::gpu::D3DDevice> device_;
};

// In the child of a death test: the dirty-disc screen (a message box, in the runtime) goes to
// stderr with the frames presented so far, so the parent sees that exactly one screen was shown
// and when.
void AnswerBoxesOnStderr(loom::gpu::D3DDevice* device) {
  static loom::gpu::D3DDevice* presenting = nullptr;
  presenting = device;
  loom::kernel::SetDirtyDiscScreen([](std::string_view text) {
    std::fprintf(stderr, "BOX[%.*s] swaps=%llu\n", static_cast<int>(text.size()), text.data(),
                 static_cast<unsigned long long>(presenting->swapCount()));
  });
}

TEST_F(DiscErrorTest, EmptyFramesRotateThroughTheThreeFrontBuffers) {
  DisplayTargets& display = Display();
  for (int i = 0; i < 4; ++i) PresentEmptyFrame(display);
  EXPECT_EQ(display.frontIndex, 1);
  EXPECT_EQ(device_->swapCount(), 4u);

  const auto swaps = device_->log().Of(CallId::kSwap);
  const auto resolves = device_->log().Of(CallId::kResolve);
  const auto clears = device_->log().Of(CallId::kClear);
  ASSERT_EQ(swaps.size(), 4u);
  ASSERT_EQ(resolves.size(), 4u);
  ASSERT_EQ(clears.size(), 4u);
  EXPECT_EQ(device_->log().Of(CallId::kBlockUntilIdle).size(), 4u);
  const int expectedBuffer[4] = {0, 1, 2, 0};
  for (int i = 0; i < 4; ++i) {
    const auto texture = reinterpret_cast<uint64_t>(display.frontBuffers[expectedBuffer[i]]);
    EXPECT_EQ(swaps[i].args[0], texture) << i;
    // The resolve goes into the texture the swap shows, after a clear of all four targets.
    EXPECT_EQ(resolves[i].args[2], texture) << i;
    EXPECT_EQ(resolves[i].args[0], 0x100u);
    EXPECT_EQ(resolves[i].args[6], std::bit_cast<uint32_t>(md::Data().kClearDepth));
    EXPECT_EQ(resolves[i].args[7], 255u);
    EXPECT_EQ(clears[i].args[2], 15u);
    EXPECT_EQ(clears[i].args[3], 0u);
    EXPECT_EQ(clears[i].args[4], 0u);
  }
  EXPECT_EQ(device_->lastSwapped(), display.frontBuffers[0]);
}

TEST_F(DiscErrorTest, OffTheMainThreadTheScreenIsShownDirectly) {
  // Before the main function records its id the static initialisers' thread counts as another
  // thread: the screen comes at once and nothing is presented.
  EXPECT_DISC_ERROR(
      {
        AnswerBoxesOnStderr(device_.get());
        DiscErrorLoop("game:\\Fireworks\\Missing.ini");
      },
      "Missing\\.ini.*" + kScreen + " swaps=0");
  EXPECT_DISC_ERROR(
      {
        AnswerBoxesOnStderr(device_.get());
        ReportDiscError("cannot create the particle buffers");
      },
      "cannot create the particle buffers.*BOX\\[");
}

TEST_F(DiscErrorTest, OnTheMainThreadASecondThreadShowsTheScreen) {
  MainThreadId() = loom::kernel::GetCurrentThreadId();
  EXPECT_DISC_ERROR(
      {
        AnswerBoxesOnStderr(device_.get());
        DiscErrorLoop("game:\\Songs\\chart.tsv");
      },
      "chart\\.tsv.*" + kScreen);
}

TEST_F(DiscErrorTest, WithoutADeviceTheMainThreadWaitsForTheScreen) {
  MainThreadId() = loom::kernel::GetCurrentThreadId();
  Display().device = nullptr;
  EXPECT_DISC_ERROR(
      {
        AnswerBoxesOnStderr(device_.get());
        DiscErrorLoop("game:\\default.xex");
      },
      "default\\.xex.*BOX\\[");
}

TEST_F(DiscErrorTest, TheTitleEndsWithTheDirtyDiscStatus) {
  EXPECT_EXIT(
      {
        AnswerBoxesOnStderr(device_.get());
        DiscErrorLoop("x");
      },
      ::testing::ExitedWithCode(loom::kernel::kDirtyDiscExitStatus), "BOX");
}

}  // namespace
}  // namespace game
