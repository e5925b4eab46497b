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

// A save the game has made due but not started yet is written by the exit itself, before it
// waits for the saves in flight; one the game started (or dropped) meanwhile is not written
// twice, and a write that fails is a warning.
TEST(SavesInFlightTest, AnExitWritesTheSaveThatIsDueToStart) {
  fwk::test::CategoryCapture core("core");
  SavesInFlight saves;
  int writes = 0;
  saves.MarkDue([&] { return ++writes > 0; });
  EXPECT_TRUE(saves.due());
  EXPECT_TRUE(saves.WaitForNone("quit"));
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(saves.due());
  EXPECT_EQ(saves.count(), 0u);
  ASSERT_EQ(core.Lines().size(), 1u);
  EXPECT_EQ(core.Lines()[0].text, "quit: the save that was due to start was written");

  saves.MarkDue([&] { return ++writes > 0; });
  saves.Begin();  // the game's own save job: no longer due, in flight until it returns
  EXPECT_FALSE(saves.due());
  saves.End();
  saves.MarkDue([&] { return ++writes > 0; });
  saves.DropDue();  // no device: nothing will be saved
  EXPECT_TRUE(saves.WaitForNone("quit"));
  EXPECT_EQ(writes, 1);

  saves.MarkDue([] { return false; });
  EXPECT_TRUE(saves.WaitForNone("window close"));
  EXPECT_EQ(core.Lines().back().level, spdlog::level::warn);
  EXPECT_EQ(core.Lines().back().text,
            "window close: the save that was due to start could not be written");
}

TEST(SavesInFlightTest, TheGameMarksAndDropsTheDueSaveOnTheCurrentTitlesCounter) {
  SavesInFlight saves;
  kernel::KernelState kernel;
  kernel.set_services({.saves_in_flight = &saves});
  kernel.MakeCurrent();
  MarkSaveDue([] { return true; });
  EXPECT_TRUE(saves.due());
  DropDueSave();
  EXPECT_FALSE(saves.due());
  MarkSaveDue({});  // nothing to write with: nothing due
  EXPECT_FALSE(saves.due());
  kernel::KernelState bare;
  bare.MakeCurrent();
  MarkSaveDue([] { return true; });  // no counter: nothing marked, no crash
  EXPECT_FALSE(saves.due());
}

}  // namespace
}  // namespace loom::system
