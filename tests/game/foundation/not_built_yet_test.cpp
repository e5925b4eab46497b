/*
 * Checks that a warning is logged once for each pair of owner and service, however many threads
 * ask, by capturing the log and comparing its lines.
 */
#include "game/foundation/not_built_yet.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/support/log_capture.h"
#include "tests/support/per_case.h"

namespace game {
namespace {

// A service warns once per process, so each case names owners of its own.
TEST(NotBuiltYet, WarnsOncePerServiceFromEveryThread) {
  fwk::test::CategoryCapture log("game");
  const std::string serial = std::to_string(fwk::test::CaseSerial());
  const std::string ownerA = "ownerA" + serial, ownerB = "ownerB" + serial;
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&ownerA] {
      for (int k = 0; k < 50; ++k) NotBuiltYet(ownerA, "PlaySound");
    });
  }
  // Joined before the later calls, so the threads' single PlaySound line is certain to come first.
  for (std::thread& caller : callers) caller.join();
  NotBuiltYet(ownerA, "StopSound");
  NotBuiltYet(ownerB, "PlaySound");  // the same service of another owner
  NotBuiltYet(ownerA, "PlaySound");

  const std::vector<fwk::test::CapturedLine> lines = log.Lines();
  // 403 calls name three different pairs. Asserted, because the checks below index the lines.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, ownerA + ": PlaySound is not built yet");
  EXPECT_EQ(lines[1].text, ownerA + ": StopSound is not built yet");
  EXPECT_EQ(lines[2].text, ownerB + ": PlaySound is not built yet");
  for (const fwk::test::CapturedLine& line : lines) EXPECT_EQ(line.level, spdlog::level::warn);
}

}  // namespace
}  // namespace game
