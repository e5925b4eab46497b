#include "runtime/system/saves_in_flight.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "runtime/kernel/kernel_state.h"
#include "tests/support/log_capture.h"

namespace loom::system {
namespace {

using namespace std::chrono_literals;

TEST(SavesInFlightTest, AScopeCountsOnTheCurrentTitlesCounter) {
  SavesInFlight saves;
  kernel::KernelState kernel;
  kernel.set_services({.saves_in_flight = &saves});
  kernel.MakeCurrent();
  {
    SaveInFlightScope first;
    SaveInFlightScope second;
    EXPECT_EQ(saves.count(), 2u);
  }
  EXPECT_EQ(saves.count(), 0u);
  kernel::KernelState bare;
  bare.MakeCurrent();
  SaveInFlightScope without_counter;  // nothing to count on: no crash, nothing counted
  EXPECT_EQ(saves.count(), 0u);
}

TEST(SavesInFlightTest, AnExitWaitsForTheLastSaveAndLogsTheWait) {
  fwk::test::CategoryCapture core("core");
  SavesInFlight saves;
  EXPECT_TRUE(saves.WaitForNone("quit"));
  EXPECT_TRUE(core.Texts().empty());

  saves.Begin();
  // The save ends only once the exit is waiting for it, however the threads are scheduled.
  std::thread saver([&] {
    while (core.Lines().empty()) std::this_thread::yield();
    saves.End();
  });
  EXPECT_TRUE(saves.WaitForNone("window close"));
  saver.join();
  ASSERT_FALSE(core.Lines().empty());
  EXPECT_EQ(core.Lines().front().text, "window close: waiting for 1 save(s) in flight");
}

TEST(SavesInFlightTest, AnExitGivesUpOnASaveThatNeverEndsWithAWarning) {
  fwk::test::CategoryCapture core("core");
  SavesInFlight saves;
  saves.Begin();
  EXPECT_FALSE(saves.WaitForNone("quit", 1ms));
  ASSERT_EQ(core.Lines().size(), 2u);
  EXPECT_EQ(core.Lines()[1].level, spdlog::level::warn);
  EXPECT_EQ(core.Lines()[1].text, "quit: gave up after 1 ms with 1 save(s) still in flight");
}

}  // namespace
}  // namespace loom::system
