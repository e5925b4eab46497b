/*
 * Checks the kernel state's title termination and its current-instance pointer, and that the
 * performance counter never runs backwards. Termination is a signal that threads can wait on, not
 * a forced stop; the current instance changes through MakeCurrent and is cleared when that
 * instance is destroyed.
 */
#include "runtime/kernel/kernel_state.h"

#include <gtest/gtest.h>

#include "runtime/kernel/performance_counter.h"
#include "runtime/kernel/xthread.h"
#include "runtime/memory/memory.h"
#include "tests/runtime/kernel/wait_helpers.h"

namespace loom::kernel {
namespace {

using namespace loom::kernel::testing;

TEST(KernelStateTest, TerminateTitleSignalsAndNeverWaitsForGameThreads) {
  KernelState kernel;
  kernel.set_title_id(0x4E4D2017u);
  object_ref<XEvent> never = XEvent::Create(false, false);
  object_ref<XThread> stuck = XThread::Create([&] { return WaitGuarded(*never); }, {});
  ASSERT_TRUE(stuck);
  EXPECT_FALSE(kernel.is_title_terminated());

  kernel.TerminateTitle();  // returns although a game thread is blocked
  EXPECT_TRUE(kernel.is_title_terminated());
  EXPECT_EQ(Poll(kernel.title_terminated_event()), kStatusWait0);
  EXPECT_EQ(Poll(kernel.title_terminated_event()), kStatusWait0);  // manual reset: stays
  kernel.TerminateTitle();
  EXPECT_EQ(kernel.title_id(), 0x4E4D2017u);
  // Still running after two terminations: the thread was neither ended nor waited for.
  EXPECT_EQ(stuck->exit_code(), XThread::kStillActive);

  // The thread uses this event by reference, so it is released and waited for before the locals go
  // out of scope.
  never->Set();
  EXPECT_EQ(WaitGuarded(*stuck), kStatusWait0);
}

TEST(KernelStateTest, CurrentInstanceIsTheLastInstalledUntilItGoes) {
  KernelState outer;
  outer.MakeCurrent();
  {
    memory::Memory memory;
    KernelState inner(&memory);
    // Construction alone does not install an instance.
    EXPECT_EQ(KernelState::current(), &outer);
    inner.MakeCurrent();
    EXPECT_EQ(KernelState::current(), &inner);
    EXPECT_EQ(inner.memory_base(), memory.base());
  }
  // Destroying the current instance clears the pointer; the one installed before it does not come
  // back.
  EXPECT_EQ(KernelState::current(), nullptr);
  {
    KernelState other;  // destroying one that is not current leaves the current one
    outer.MakeCurrent();
  }
  EXPECT_EQ(KernelState::current(), &outer);
  EXPECT_EQ(outer.memory_base(), nullptr);
}

TEST(PerformanceCounterTest, CountsForwardAtItsFrequency) {
  const uint64_t frequency = kernel::QueryPerformanceFrequency();
  ASSERT_GE(frequency, 1000000u);  // at least microsecond resolution for the game's clocks
  uint64_t previous = kernel::QueryPerformanceCounter();
  for (int i = 0; i < 1000; ++i) {
    const uint64_t now = kernel::QueryPerformanceCounter();
    // Equal values are allowed, as two reads can fall within the same tick.
    ASSERT_GE(now, previous);
    previous = now;
  }
}

}  // namespace
}  // namespace loom::kernel
