/*
 * Checks the console run time's random generator and its atexit against fixed results. The
 * generator's state belongs to the thread, so sequences are compared within one thread and again
 * on a new one, while atexit records into whichever KernelState is current.
 */
#include "runtime/kernel/crt.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xthread.h"
#include "tests/runtime/kernel/wait_helpers.h"

namespace loom::kernel::crt {
namespace {

// The first results of the console run time's generator from its start seed of 1.
const int kFirstResults[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

std::vector<int> Draw(size_t count) {
  std::vector<int> out;
  for (size_t i = 0; i < count; ++i) {
    out.push_back(rand());
  }
  return out;
}

TEST(CrtRandTest, EveryThreadStartsTheSequenceAtSeedOne) {
  const std::vector<int> expected(std::begin(kFirstResults), std::end(kFirstResults));
  srand(1);  // this test thread may have drawn before
  EXPECT_EQ(Draw(std::size(kFirstResults)), expected);
  // Filled by the new thread without a call to srand, and read only after the wait has shown that
  // the thread ended.
  std::vector<int> on_new_thread;
  kernel::object_ref<kernel::XThread> thread = kernel::XThread::Create(
      [&] {
        on_new_thread = Draw(std::size(kFirstResults));
        return 0u;
      },
      {});
  ASSERT_TRUE(thread);
  ASSERT_EQ(kernel::testing::WaitGuarded(*thread), kernel::kStatusWait0);
  EXPECT_EQ(on_new_thread, expected);
}

TEST(CrtRandTest, SrandRestartsAndStaysInRange) {
  srand(0xFFFFFFFFu);
  const std::vector<int> first = Draw(1000);
  for (int v : first) {
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kRandMax);
  }
  srand(0xFFFFFFFFu);
  EXPECT_EQ(Draw(1000), first);
  srand(0);
  // A seed of 0 leaves just the added constant: 38 * 65536 is 2490368, and the remainder is
  // shifted out.
  EXPECT_EQ(rand(), 38);  // 2531011 >> 16
}

// Set by both routines, so it stays false only if neither runs, even when the kernel state is
// destroyed.
bool g_atExitRan = false;
void MarkAtExitRan() { g_atExitRan = true; }
void OtherRoutine() { g_atExitRan = true; }

TEST(CrtAtExitTest, RecordsInOrderAndRunsNothing) {
  EXPECT_EQ(atexit(MarkAtExitRan), -1);  // no kernel state to record into
  {
    kernel::KernelState kernel;
    kernel.MakeCurrent();
    EXPECT_EQ(atexit(MarkAtExitRan), 0);
    EXPECT_EQ(atexit(OtherRoutine), 0);
    EXPECT_EQ(atexit(nullptr), -1);
    const std::vector<AtExitRoutine> expected = {MarkAtExitRan, OtherRoutine};
    // Registration order is kept, and the refused null routine leaves no entry.
    EXPECT_EQ(kernel.atexit_table().entries(), expected);
  }
  EXPECT_EQ(kernel::KernelState::current(), nullptr);
  EXPECT_FALSE(g_atExitRan);
}

}  // namespace
}  // namespace loom::kernel::crt
