/*
 * Runs setters, a reader, a saver and a registering thread against one Registry at the same time.
 * A latch holds them until all have arrived, so that their loops overlap. They report trouble
 * through atomic flags, and the expectations run on the test's own thread after the joins. A
 * second registry then loads the file that the saver left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runtime/cvar/flag_text.h"
#include "runtime/cvar/registry.h"
#include "tests/runtime/cvar/cvar_test_support.h"

namespace {

using fwk::test::TempFolder;
using fwk::test::TestFlags;
using loom::cvar::Registry;
using loom::cvar::StorageFlagEntry;

// Long texts, so that a read racing a write would show up as a text that no one wrote.
std::string WrittenLabel(int thread, int round) {
  // Thread 1 in round 6 writes 200 times 'b' and then "2". The remainder limits each thread to
  // four texts, so all of them can be listed beforehand.
  return std::string(200, static_cast<char>('a' + thread)) + std::to_string(round % 4);
}

// Setters, readers, saves and registrations of other flags at once: every read is a value some
// thread wrote, nothing is lost, and the saved file is one whole file.
TEST(CvarConcurrency, SetsReadsSavesAndRegistrationsFromManyThreads) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 300;
  TempFolder folder;
  const auto file = folder.path() / "flarewick.toml";
  Registry registry;
  TestFlags flags(registry);
  // "plain" belongs here because the reader may run before the first write.
  std::set<std::string> valid_labels = {"plain"};
  for (int thread = 0; thread < kWriters; ++thread) {
    for (int round = 0; round < 4; ++round) {
      valid_labels.insert(WrittenLabel(thread, round));
    }
  }
  std::atomic<int> notifications = 0;
  registry.SetChangeNotification("count", [&](std::string_view) { ++notifications; });

  // Four setters and the three threads below make 7. With fewer arrivals the wait would never end.
  std::latch start(kWriters + 3);
  std::atomic<bool> bad_read = false;
  std::atomic<bool> failed_save = false;
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kWriters; ++thread) {
    // `thread` is copied because the loop goes on changing it while the new thread runs.
    threads.emplace_back([&, thread] {
      start.arrive_and_wait();
      for (int round = 0; round < kRounds; ++round) {
        registry.SetFlagByName("label", WrittenLabel(thread, round));
        // With 300 rounds the setters' ranges stay apart: thread 2 in round 5 writes 2005.
        registry.SetFlagByName("count", std::to_string(thread * 1000 + round));
      }
    });
  }
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds * 2; ++round) {
      if (valid_labels.count(registry.GetFlagByName("label")) == 0 ||
          !loom::cvar::ParseInt32Text(registry.GetFlagByName("count"))) {
        bad_read = true;
      }
    }
  });
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int round = 0; round < 20; ++round) {
      if (!registry.SaveConfig(file)) {
        failed_save = true;
      }
    }
  });
  threads.emplace_back([&] {
    start.arrive_and_wait();
    for (int round = 0; round < kRounds; ++round) {
      int32_t storage = round;
      registry.RegisterFlag(StorageFlagEntry("passing_flag", "Other", "", storage));
      registry.ListFlags();
      // Unregistered within the round, before `storage` goes out of scope.
      registry.UnregisterFlag("passing_flag");
    }
  });
  for (std::thread& thread : threads) {
    thread.join();
  }

  EXPECT_FALSE(bad_read);
  EXPECT_FALSE(failed_save);
  EXPECT_GT(notifications.load(), 0);
  EXPECT_EQ(valid_labels.count(registry.GetFlagByName("label")), 1u);
  EXPECT_FALSE(registry.FindFlag("passing_flag"));
  Registry reloaded;
  TestFlags reloaded_flags(reloaded);
  EXPECT_TRUE(reloaded.LoadConfig(file));
  // Which label was saved depends on how the threads interleaved, so any text from the set will
  // do.
  EXPECT_EQ(valid_labels.count(reloaded.GetFlagByName("label")), 1u);
}

}  // namespace
