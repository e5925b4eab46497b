/*
 * Drives a guest long-jump the way translated code does, by finding it at its guest address in a
 * function table and passing the buffer and value in r3 and r4. The host jump state is looked up
 * by guest buffer address, and a jump lands only where the same thread has called setjmp on that
 * entry. The site under test saves its register context before setjmp and puts it back when the
 * jump arrives. Jumps that have no setjmp on their thread must log a critical line and abort,
 * which the death tests check in a child process.
 */
#include "project/generated/default/guest_longjmp.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <csignal>
#include <vector>

#include "project/generated/default/function_table.h"
#include "runtime/cpu/function_table.h"
#include "runtime/kernel/xthread.h"
#include "runtime/logging/logging.h"

namespace {

constexpr uint32_t kJumpBuffer = 0x821C2000u;
constexpr uint32_t kSiteAddress = 0x82100000u;

const loom::cpu::FunctionTable* g_siteTable = nullptr;  // the table the site's body calls through

// A game function that long-jumps through the function table, as translated code would.
void CallLongjmpThroughTable(const loom::cpu::FunctionTable& table, uint32_t buffer, int value) {
  loom::cpu::PPCContext call;
  call.r3 = buffer;
  // The cast extends the sign, so -2 travels as 0xFFFFFFFFFFFFFFFE.
  call.r4 = static_cast<uint64_t>(value);
  table.Find(kGuestLongjmpAddress)(call, nullptr);
}

// A translated setjmp site (as in the header), r3 the jump buffer and r4 the value its body
// long-jumps with; the body changes registers first.
void SetjmpSiteThunk(loom::cpu::PPCContext& ctx, uint8_t*) {
  const int value = static_cast<int>(ctx.r4);
  GuestJmpBuf& jump = GuestJmpBufFor(static_cast<uint32_t>(ctx.r3));
  // Taken before setjmp and never changed afterwards, so its contents are still defined after the
  // jump; a plain local modified in between would not be.
  const loom::cpu::PPCContext saved = ctx;
  if (setjmp(jump.buffer) == 0) {
    ctx.r3 = 0;
    ctx.r4 = 0xBAD;
    ctx.r10 = 0xBAD;
    CallLongjmpThroughTable(*g_siteTable, kJumpBuffer, value);
  } else {
    // The whole context goes back first, which undoes the 0xBAD values. Then r3 is overwritten,
    // because the saved r3 still holds the buffer address.
    ctx = saved;
    ctx.r3 = static_cast<uint64_t>(int64_t{jump.value});
  }
}

class GuestLongjmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<loom::cpu::PPCFuncMapping> mappings = {{kSiteAddress, SetjmpSiteThunk}};
    const auto guest = GuestFunctionTable();
    mappings.insert(mappings.end(), guest.begin(), guest.end());
    // In address order, the zero pair last.
    std::sort(mappings.begin(), mappings.end() - 1,
              [](const loom::cpu::PPCFuncMapping& a, const loom::cpu::PPCFuncMapping& b) {
                return a.guest < b.guest;
              });
    // The sort above stops one short of the end: the zero pair has the lowest guest address and
    // would otherwise move to the front of the table.
    ASSERT_EQ(table_.Register(mappings), loom::status::kSuccess);
    g_siteTable = &table_;
  }
  void TearDown() override { g_siteTable = nullptr; }
  loom::cpu::FunctionTable table_;
};

TEST_F(GuestLongjmpTest, JumpRestoresTheSavedContextWithTheValueInR3) {
  struct Case {
    int value;
    uint64_t r3;
  };
  // A value of 0 must arrive as 1, as with the C longjmp, so that the site can tell a jump from
  // the first return of setjmp.
  const Case cases[] = {{7, 7}, {0, 1}, {-2, 0xFFFFFFFFFFFFFFFEull}};
  for (const Case& c : cases) {
    loom::cpu::PPCContext ctx;
    ctx.r3 = kJumpBuffer;
    ctx.r4 = static_cast<uint64_t>(c.value);
    ctx.r10 = 0x1010;
    table_.Find(kSiteAddress)(ctx, nullptr);
    EXPECT_EQ(ctx.r3, c.r3) << c.value;
    EXPECT_EQ(ctx.r4, static_cast<uint64_t>(c.value)) << c.value;
    EXPECT_EQ(ctx.r10, 0x1010u) << c.value;
  }
}

TEST_F(GuestLongjmpTest, SecondSetjmpOnABufferReplacesTheFirst) {
  volatile int reached = 0;  // changed between setjmp and longjmp
  GuestJmpBuf& first = GuestJmpBufFor(kJumpBuffer);
  if (setjmp(first.buffer) != 0) {
    FAIL() << "jumped to the first setjmp";
  }
  GuestJmpBuf& second = GuestJmpBufFor(kJumpBuffer);
  EXPECT_EQ(&first, &second);  // one entry per address
  if (setjmp(second.buffer) == 0) {
    reached = 1;
    CallLongjmpThroughTable(table_, kJumpBuffer, 3);
  }
  EXPECT_EQ(reached, 1);
  EXPECT_EQ(second.value, 3);
  EXPECT_NE(&GuestJmpBufFor(kJumpBuffer + 8), &second);
}

// A long-jump the game could not have meant: the line goes to stderr for the death test.
void LongjmpWithStderr(uint32_t address) {
  loom::logging::AddSink(std::make_shared<spdlog::sinks::stderr_sink_mt>());
  GuestLongjmp(address, 1);
}

TEST(GuestLongjmpDeathTest, WithoutASetjmpOnThisThreadLogsAndAborts) {
  // This style runs the test binary again for the child, so no setjmp from an earlier test can be
  // registered there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LongjmpWithStderr(kJumpBuffer), ::testing::KilledBySignal(SIGABRT),
              "\\[cpu\\] \\[critical\\].* longjmp to jump buffer 821C2000 without a setjmp on "
              "this thread");
}

TEST(GuestLongjmpDeathTest, ASetjmpOnAnotherThreadDoesNotCount) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto jump_after_other_thread = [] {
    loom::kernel::object_ref<loom::kernel::XThread> other = loom::kernel::XThread::Create(
        [] {
          GuestJmpBuf& jump = GuestJmpBufFor(kJumpBuffer);
          return setjmp(jump.buffer) == 0 ? 0u : 1u;
        },
        {});
    // Returning here ends the child's statement without an abort, so a thread that failed to run
    // fails the test instead of passing it.
    if (!other || other->Wait(0, 0, false, nullptr) != loom::status::kSuccess) {
      return;
    }
    LongjmpWithStderr(kJumpBuffer);
  };
  EXPECT_EXIT(jump_after_other_thread(), ::testing::KilledBySignal(SIGABRT),
              "without a setjmp on this thread");
}

}  // namespace
