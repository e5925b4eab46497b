// Swap pacing on a clock the test moves: no real waiting.
#include "runtime/gpu/swap_pacer.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/gpu/d3d_api.h"
#include "tests/runtime/gpu/manual_clock.h"

namespace loom::gpu {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

using testing::ManualClock;

TEST(SwapPacer, ASwapReturnsOneIntervalAfterThePreviousOne) {
  auto clock = std::make_shared<ManualClock>();
  auto pacer = MakeSwapPacer(kPresentIntervalOne, 50.0f, clock);
  ASSERT_NE(pacer, nullptr);
  EXPECT_EQ(pacer->period(), milliseconds(20));
  pacer->Pace();  // the first swap has nothing to wait for
  EXPECT_TRUE(clock->waits.empty());
  clock->Advance(milliseconds(5));
  pacer->Pace();  // a quick frame waits out the refresh
  EXPECT_EQ(clock->Elapsed(), milliseconds(20));
  clock->Advance(milliseconds(30));
  pacer->Pace();  // a slow one waits for nothing, and the next is due a period later
  EXPECT_EQ(clock->Elapsed(), milliseconds(50));
  pacer->Pace();
  EXPECT_EQ(clock->Elapsed(), milliseconds(70));
  EXPECT_EQ(clock->waits, (std::vector<nanoseconds>{milliseconds(20), milliseconds(70)}));
}

TEST(SwapPacer, TheIntervalSaysHowManyRefreshesASwapWaits) {
  const struct {
    uint32_t interval;
    float rate;
    int64_t periodMs;  // 0: no pacing
  } cases[] = {{kPresentIntervalDefault, 50.0f, 20},
               {kPresentIntervalOne, 50.0f, 20},
               {2, 50.0f, 40},
               {kPresentIntervalImmediate, 50.0f, 0},
               {kPresentIntervalOne, 0.0f, 0}};
  for (const auto& c : cases) {
    auto pacer = MakeSwapPacer(c.interval, c.rate, nullptr);
    if (c.periodMs == 0) {
      EXPECT_EQ(pacer, nullptr) << c.interval;
    } else {
      ASSERT_NE(pacer, nullptr) << c.interval;
      EXPECT_EQ(pacer->period(), milliseconds(c.periodMs)) << c.interval;
    }
  }
}

TEST(SwapPacer, TheDeviceWaitsAfterItHandsOverTheFrame) {
  auto clock = std::make_shared<ManualClock>();
  DeviceConfig config;
  config.swapPacer = MakeSwapPacer(kPresentIntervalOne, 50.0f, clock);
  auto device = CreateDevice(std::move(config));
  D3DDevice_Swap(device.get(), nullptr, nullptr);
  D3DDevice_Swap(device.get(), nullptr, nullptr);
  EXPECT_EQ(device->swapCount(), 2u);
  EXPECT_EQ(clock->waits, (std::vector<nanoseconds>{milliseconds(20)}));
  // Devices made for tests and tools are not paced.
  EXPECT_EQ(CreateDevice(DeviceConfig{})->swapPacer(), nullptr);
}

}  // namespace
}  // namespace loom::gpu
