/*
 * Exercises the capture sink through a real spdlog logger: the ring it keeps, the text it stores
 * and the way a reader catches up. count() stops at the capacity while total() goes on rising. The
 * total is also a reader's position: CopyLinesSince takes the last one seen, hands over the newer
 * lines still held and returns the new one.
 */
#include "sdk/share/loomwork/log_capture_sink.h"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace loom {
namespace {

// A logger writing only to a fresh capture sink, with the bare message as its pattern where a
// test compares whole texts.
struct CaptureFixture {
  explicit CaptureFixture(bool bare_pattern = true)
      : sink(std::make_shared<LogCaptureSink>()),
        logger(std::make_shared<spdlog::logger>("core", sink)) {
    // Lets messages of every level through the logger, so that none is dropped before the sink.
    logger->set_level(spdlog::level::trace);
    if (bare_pattern) {
      sink->set_pattern("%v");
    }
  }
  // Declared before the logger, whose initializer already uses it.
  std::shared_ptr<LogCaptureSink> sink;
  std::shared_ptr<spdlog::logger> logger;
};

TEST(LogCaptureSinkTest, TheLineAfterTheCapacityReplacesTheOldest) {
  CaptureFixture f;
  for (size_t i = 0; i <= LogCaptureSink::kCapacity; ++i) {
    f.logger->info("line {}", i);
  }
  EXPECT_EQ(f.sink->count(), LogCaptureSink::kCapacity);
  EXPECT_EQ(f.sink->total(), LogCaptureSink::kCapacity + 1);
  EXPECT_EQ(f.sink->write_index(), 1u);
  std::vector<ui::LogLine> lines = f.sink->Lines();
  ASSERT_EQ(lines.size(), LogCaptureSink::kCapacity);
  EXPECT_EQ(lines.front().text, "line 1");
  EXPECT_EQ(lines.back().text, "line 2048");
}

TEST(LogCaptureSinkTest, TrailingLineEndsAreStrippedAndInnerOnesKept) {
  const struct {
    const char* message;
    const char* stored;
  } cases[] = {
      {"two line ends\r\n\r\n", "two line ends"},
      {"bare feeds\n\n\n", "bare feeds"},
      {"inner\r\nbreak", "inner\r\nbreak"},
      {"", ""},
      {"\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    CaptureFixture f;
    f.logger->info(c.message);
    ASSERT_EQ(f.sink->count(), 1u);
    EXPECT_EQ(f.sink->Lines()[0].text, c.stored);
  }
}

TEST(LogCaptureSinkTest, KeepsLevelLoggerNameAndTheDefaultPatternWithoutItsLineEnd) {
  CaptureFixture f(/*bare_pattern=*/false);
  f.logger->error("Failed to launch module");
  ASSERT_EQ(f.sink->count(), 1u);
  ui::LogLine line = f.sink->Lines()[0];
  EXPECT_EQ(line.level, spdlog::level::err);
  EXPECT_EQ(line.logger_name, "core");
  // spdlog's default pattern: "[time] [logger] [level] message".
  EXPECT_NE(line.text.find("[core] [error] Failed to launch module"), std::string::npos);
  // The message's own last letter, so no line end follows it.
  EXPECT_EQ(line.text.back(), 'e');
}

TEST(LogCaptureSinkTest, CopiesOnlyLinesNotSeenYetThatAreStillHeld) {
  CaptureFixture f;
  std::vector<ui::LogLine> out;
  EXPECT_EQ(f.sink->CopyLinesSince(0, out), 0u);
  f.logger->info("a");
  f.logger->info("b");
  EXPECT_EQ(f.sink->CopyLinesSince(0, out), 2u);
  ASSERT_EQ(out.size(), 2u);
  out.clear();
  f.logger->info("c");
  EXPECT_EQ(f.sink->CopyLinesSince(2, out), 3u);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].text, "c");
  out.clear();
  EXPECT_EQ(f.sink->CopyLinesSince(3, out), 3u);
  EXPECT_TRUE(out.empty());
  // A reader far behind gets what the ring still holds, oldest first.
  for (int i = 0; i < 3000; ++i) {
    f.logger->info("x{}", i);
  }
  // The 3 earlier lines plus 3000 make 3003; the ring holds the last 2048, so 955 are gone: a, b,
  // c and x0 to x951.
  EXPECT_EQ(f.sink->CopyLinesSince(3, out), 3003u);
  ASSERT_EQ(out.size(), LogCaptureSink::kCapacity);
  EXPECT_EQ(out.front().text, "x952");
  EXPECT_EQ(out.back().text, "x2999");
}

TEST(LogCaptureSinkTest, LinesFromManyThreadsAreAllCounted) {
  CaptureFixture f;
  constexpr int kThreads = 4;
  constexpr int kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) {
        f.logger->info("t{} {}", t, i);
      }
    });
  }
  std::vector<ui::LogLine> seen;
  uint64_t total = 0;
  // Reads while the writers may still be running, each returned total being the next start. The
  // 4000 lines exceed the ring, so some can be overwritten before they are copied; the checks
  // therefore rest on the totals and not on the size of seen.
  while (total < uint64_t{kThreads} * kLines) {
    total = f.sink->CopyLinesSince(total, seen);
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(f.sink->total(), uint64_t{kThreads} * kLines);
  EXPECT_EQ(f.sink->count(), LogCaptureSink::kCapacity);
}

}  // namespace
}  // namespace loom
