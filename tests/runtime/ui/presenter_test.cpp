/*
 * Tests how a guest frame gets from SubmitGuestFrame to the window, and the rectangle arithmetic
 * that places it there. ComputeGuestOutputRect is checked as a plain function from a table of
 * sizes. The other tests open a real window on the offscreen driver, submit small frames of flat
 * colour and read pixels back from the image that PaintAndPresentFromUIThread fills. Frames may be
 * submitted from another thread, while painting belongs to the UI thread and its message loop.
 */
#include "runtime/ui/presenter.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/runtime/ui/ui_test_support.h"

namespace loom::ui {
namespace {

using testing::UseVideoDriver;
using testing::WindowFixture;

// Packed as 0xRRGGBBAA, the order in which StripedFrame unpacks them into bytes and in which
// RgbaAt results are compared.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0x00FF00FFu;
constexpr uint32_t kBlue = 0x0000FFFFu;
constexpr uint32_t kBlack = 0x000000FFu;

// A frame of vertical stripes, one colour each, left to right.
std::shared_ptr<image::RgbaImage> StripedFrame(uint32_t width, uint32_t height,
                                               const std::vector<uint32_t>& stripes) {
  auto frame = std::make_shared<image::RgbaImage>();
  frame->width = width;
  frame->height = height;
  // Widened to size_t before multiplying, so the byte count is not computed in 32 bits.
  frame->rgba.resize(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Multiplies before dividing so that the stripes share the width evenly: with 8 stripes over
      // 128 pixels, x = 15 gives 120 / 128 = 0 and x = 16 gives stripe 1. The list must not be
      // empty, since even x = 0 reads stripes[0].
      uint32_t colour = stripes[x * stripes.size() / width];
      uint8_t* p = &frame->rgba[(size_t{y} * width + x) * 4];
      p[0] = uint8_t(colour >> 24);
      p[1] = uint8_t(colour >> 16);
      p[2] = uint8_t(colour >> 8);
      p[3] = uint8_t(colour);
    }
  }
  return frame;
}

struct OutputRectCase {
  const char* name;
  uint32_t frame_width, frame_height;
  GuestOutputPaintConfig config;
  uint32_t target_width, target_height;
  GuestOutputRect expected;
};

// In the expected rectangles, the first four numbers are the part of the frame shown, as
// fractions, and the last four are the place in the target, in pixels. A 1280x720 frame in a
// 960x720 target is 960 * 9 / 16 = 540 high, which leaves (720 - 540) / 2 = 90 above it. A 4:3
// crop keeps (4/3) / (16/9) = 0.75 of the width, hence 0.125 to 0.875.
TEST(GuestOutputRectTest, LetterboxesAndCrops) {
  const OutputRectCase cases[] = {
      {"same aspect fills", 1280, 720, {}, 1920, 1080, {0, 0, 1, 1, 0, 0, 1920, 1080}},
      {"16:9 in 4:3 gets bars above and below",
       1280,
       720,
       {},
       960,
       720,
       {0, 0, 1, 1, 0, 90, 960, 540}},
      {"16:9 in a wide window gets bars at the sides",
       1280,
       720,
       {},
       2560,
       1080,
       {0, 0, 1, 1, 320, 0, 1920, 1080}},
      {"4:3 crop shows the centre and fills a 4:3 window",
       1280,
       720,
       {4, 3},
       960,
       720,
       {0.125f, 0, 0.875f, 1, 0, 0, 960, 720}},
      {"4:3 crop in a 16:9 window is pillarboxed",
       1280,
       720,
       {4, 3},
       1280,
       720,
       {0.125f, 0, 0.875f, 1, 160, 0, 960, 720}},
      {"a crop on one side only is ignored",
       1280,
       720,
       {4, 0},
       1280,
       720,
       {0, 0, 1, 1, 0, 0, 1280, 720}},
      {"an empty frame shows nothing", 0, 720, {}, 1280, 720, {0, 0, 1, 1, 0, 0, 0, 0}},
  };
  for (const OutputRectCase& c : cases) {
    SCOPED_TRACE(c.name);
    GuestOutputRect r = ComputeGuestOutputRect(c.frame_width, c.frame_height, c.config,
                                               c.target_width, c.target_height);
    EXPECT_NEAR(r.u0, c.expected.u0, 1e-6);
    EXPECT_NEAR(r.v0, c.expected.v0, 1e-6);
    EXPECT_NEAR(r.u1, c.expected.u1, 1e-6);
    EXPECT_NEAR(r.v1, c.expected.v1, 1e-6);
    // Pixel values get a looser tolerance than the fractions above because they are far larger,
    // and float rounding grows with size.
    EXPECT_NEAR(r.x, c.expected.x, 1e-3);
    EXPECT_NEAR(r.y, c.expected.y, 1e-3);
    EXPECT_NEAR(r.width, c.expected.width, 1e-3);
    EXPECT_NEAR(r.height, c.expected.height, 1e-3);
  }
}

TEST(PresenterTest, ShowsTheGuestFrameLetterboxedAndTheRightWayUp) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(320, 240);
  ASSERT_TRUE(fixture.presenter->HasSurface());
  // 16:9 frame: red top half, blue bottom half.
  auto frame = StripedFrame(64, 36, {kRed});
  // Repaints rows 18 to 35. Only the red and blue bytes need changing, as green is already 0 and
  // alpha already 0xFF. Different halves are what would expose a picture drawn upside down.
  for (uint32_t y = 18; y < 36; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      uint8_t* p = &frame->rgba[(size_t{y} * 64 + x) * 4];
      p[0] = 0;
      p[2] = 0xFF;
    }
  }
  ASSERT_TRUE(fixture.presenter->SubmitGuestFrame(frame));
  image::RgbaImage shot;
  ASSERT_TRUE(fixture.presenter->PaintAndPresentFromUIThread(&shot));
  ASSERT_EQ(shot.width, 320u);
  ASSERT_EQ(shot.height, 240u);
  // 320x180 picture with 30-pixel bars above and below.
  EXPECT_EQ(shot.RgbaAt(160, 10), kBlack);
  // The frame is scaled by 5 and starts at y = 30, so y = 60 falls in row (60 - 30) / 5 = 6, which
  // is red, and y = 180 in row 30, which is blue.
  EXPECT_EQ(shot.RgbaAt(160, 60), kRed);
  EXPECT_EQ(shot.RgbaAt(160, 180), kBlue);
  EXPECT_EQ(shot.RgbaAt(160, 230), kBlack);
}

TEST(PresenterTest, CropShowsTheCentreOfThePicture) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(240, 180);
  // Eight stripes across a 16:9 frame: the 4:3 centre holds stripes 1 to 6.
  fixture.presenter->SetGuestOutputPaintConfigSource([] { return GuestOutputPaintConfig{4, 3}; });
  ASSERT_TRUE(fixture.presenter->SubmitGuestFrame(
      StripedFrame(128, 72, {kBlack, kRed, kRed, kGreen, kGreen, kBlue, kBlue, kBlack})));
  image::RgbaImage shot;
  ASSERT_TRUE(fixture.presenter->PaintAndPresentFromUIThread(&shot));
  // Six visible stripes over 240 pixels are 40 pixels each. x = 5 lies in stripe 1, x = 120 on the
  // border of the two green stripes and x = 234 in stripe 6. Without the crop, x = 5 and x = 234
  // would land in the black outer stripes.
  EXPECT_EQ(shot.RgbaAt(5, 90), kRed);
  EXPECT_EQ(shot.RgbaAt(120, 90), kGreen);
  EXPECT_EQ(shot.RgbaAt(234, 90), kBlue);
}

TEST(PresenterTest, RefusesAFrameWhosePixelsDoNotMatchItsSize) {
  UseVideoDriver("offscreen");
  testing::ScopedLogCapture log;
  WindowFixture fixture(64, 64);
  auto frame = StripedFrame(8, 8, {kRed});
  // One byte short of 8 * 8 * 4 = 256, which is the 255 in the expected log line.
  frame->rgba.pop_back();
  EXPECT_FALSE(fixture.presenter->SubmitGuestFrame(frame));
  EXPECT_TRUE(log.Contains("Guest frame refused: 8x8 with 255 bytes", spdlog::level::err));
}

TEST(PresenterTest, FrameFromAnotherThreadIsPaintedOnTheUIThread) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(64, 64);
  // Handles what is still queued before the count is read, so that only the thread's frame can add
  // to it.
  fixture.context.PumpEventsFromUIThread();
  uint64_t painted_before = fixture.presenter->painted_frame_count();
  std::thread render_thread([&] {
    fixture.presenter->SubmitGuestFrame(StripedFrame(16, 16, {kGreen}));
    // Queued after the frame is submitted, so the loop ends with the frame already handed over.
    // The count below then shows that it was painted before quitting.
    fixture.context.CallInUIThreadDeferred([&] { fixture.context.QuitFromUIThread(); });
  });
  // A non-fatal check on purpose: leaving the test here would destroy a thread not yet joined,
  // which ends the process.
  EXPECT_EQ(fixture.context.RunMainMessageLoop(), 0);
  render_thread.join();
  EXPECT_EQ(fixture.presenter->painted_frame_count(), painted_before + 1);
  image::RgbaImage shot;
  // Paints again just to get a picture, so it has to come after the count is compared.
  ASSERT_TRUE(fixture.presenter->PaintAndPresentFromUIThread(&shot));
  EXPECT_EQ(shot.RgbaAt(32, 32), kGreen);
}

TEST(PresenterTest, PresenterGoingFirstLeavesTheWindowWithout) {
  UseVideoDriver("offscreen");
  WindowFixture fixture(64, 64);
  // Reverses the fixture's usual order, where the window is told to let go before the presenter is
  // destroyed. The window must not be left holding a dangling pointer.
  fixture.presenter.reset();
  EXPECT_EQ(fixture.window->presenter(), nullptr);
}

}  // namespace
}  // namespace loom::ui
