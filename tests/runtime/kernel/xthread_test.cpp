/*
 * Runs real host threads through the kernel's thread object and through the system calls layered
 * over it. A thread is created from a callable or from a console address, may start suspended, and
 * becomes signalled with its exit code when its body returns. Bodies hand results back through
 * captured locals, so a test must wait on the thread or on an event set after the write before it
 * reads them. Processor hints are checked both as plain arithmetic and as the affinity the host
 * reports.
 */
#include "runtime/kernel/xthread.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>

#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xevent.h"
#include "tests/runtime/kernel/wait_helpers.h"
#include "tests/support/log_capture.h"

namespace loom::kernel {
namespace {

using namespace loom::kernel::testing;

// The one processor the calling thread may run on, or -1 when it may run on several.
int PinnedProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // A failed query and a mask with several processors both count as not pinned. On a host that
  // allows just one processor, a thread looks pinned without any hint.
  if (pthread_getaffinity_np(pthread_self(), sizeof(set), &set) != 0 || CPU_COUNT(&set) != 1) {
    return -1;
  }
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) {
      return cpu;
    }
  }
  return -1;
}

TEST(XThreadTest, SuspendedThreadRunsOnlyOnceResumed) {
  std::atomic<bool> ran{false};
  XThread::CreateParams params;
  params.suspended = true;
  object_ref<XThread> thread = XThread::Create(
      [&] {
        ran = true;
        return 42u;
      },
      params);
  ASSERT_TRUE(thread);
  EXPECT_EQ(thread->exit_code(), XThread::kStillActive);
  EXPECT_EQ(thread->Wait(0, 0, false, &kPoll), status::kTimeout);
  EXPECT_FALSE(ran);

  // 99 is no plausible count, so the value read back was written by Resume. It is the suspend
  // count before the call: 1 for the suspended thread, 0 once it has ended.
  uint32_t previous = 99;
  EXPECT_EQ(thread->Resume(&previous), status::kSuccess);
  EXPECT_EQ(previous, 1u);
  ASSERT_EQ(WaitGuarded(*thread), kStatusWait0);
  EXPECT_TRUE(ran);
  EXPECT_EQ(thread->exit_code(), 42u);
  EXPECT_EQ(thread->Resume(&previous), status::kSuccess);
  EXPECT_EQ(previous, 0u);
  // An ended thread stays signalled for every later wait.
  EXPECT_EQ(thread->Wait(0, 0, false, &kPoll), kStatusWait0);
}

TEST(XThreadTest, ExitCodeThroughTheSystemCalls) {
  // Holds the body back until the still-active code has been read; without it the thread could end
  // first.
  object_ref<XEvent> go = CreateEvent(false, false);
  // The body returns 7 just when its own wait succeeded, so the exit code also shows that the
  // event reached it.
  object_ref<XThread> thread = CreateThread(
      65536, [&go] { return WaitGuarded(*go) == kStatusWait0 ? 7u : 1u; }, 0);
  ASSERT_TRUE(thread);
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
  EXPECT_EQ(code, kStillActive);
  // The thread was never suspended, so its previous count is 0 and the call changes nothing.
  EXPECT_EQ(ResumeThread(thread.get()), 0u);
  SetEvent(go.get());
  ASSERT_EQ(WaitForSingleObject(thread.get(), kInfinite), kWaitObject0);
  EXPECT_TRUE(GetExitCodeThread(thread.get(), &code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(GetExitCodeThread(nullptr, &code));
  // Failure is all bits set, which can't be mistaken for the count of a running thread, 0.
  EXPECT_EQ(ResumeThread(nullptr), 0xFFFFFFFFu);

  object_ref<XThread> suspended = CreateThread(
      0, [] { return 3u; }, kCreateSuspended);
  ASSERT_TRUE(suspended);
  EXPECT_EQ(WaitForSingleObject(suspended.get(), 0), kWaitTimeout);
  EXPECT_EQ(ResumeThread(suspended.get()), 1u);
  ASSERT_EQ(WaitForSingleObject(suspended.get(), kInfinite), kWaitObject0);
  EXPECT_TRUE(GetExitCodeThread(suspended.get(), &code));
  EXPECT_EQ(code, 3u);
}

TEST(XThreadTest, RunningThreadOutlivesItsLastHandle) {
  object_ref<XEvent> go = XEvent::Create(false, false);
  object_ref<XEvent> done = XEvent::Create(true, false);
  XThread* raw = nullptr;
  {
    object_ref<XThread> thread = XThread::Create(
        [&] {
          WaitGuarded(*go);
          raw = XThread::GetCurrentThread();  // the object is still alive while it runs
          done->Set();
          return 0u;
        },
        {});
    ASSERT_TRUE(thread);
  }
  // The handle went with the block above while the body was still waiting, so from here on the
  // thread has to keep itself alive.
  go->Set();
  ASSERT_EQ(WaitGuarded(*done), kStatusWait0);
  // The pointer is compared and never followed: once `done` is set the thread may end, and its
  // object with it.
  EXPECT_NE(raw, nullptr);
}

TEST(XThreadTest, CurrentThreadAndIds) {
  XThread::CreateParams params;
  params.name = "Fireworks coordinator";
  XThread* seen = nullptr;
  uint32_t seen_id = 0;
  std::string host_name;
  object_ref<XThread> thread = XThread::Create(
      [&] {
        seen = XThread::GetCurrentThread();
        seen_id = XThread::GetCurrentThreadId();
        // pthread_getname_np needs room for at least 16 bytes on Linux, the closing null included.
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof(name));
        host_name = name;
        return 0u;
      },
      params);
  ASSERT_TRUE(thread);
  ASSERT_EQ(WaitGuarded(*thread), kStatusWait0);
  EXPECT_EQ(seen, thread.get());
  EXPECT_EQ(seen_id, thread->thread_id());
  EXPECT_EQ(thread->name(), "Fireworks coordinator");
  EXPECT_EQ(host_name, "Fireworks coord");  // the host keeps 15 characters

  // A thread the kernel did not make has no thread object but a stable id of its own.
  EXPECT_EQ(XThread::GetCurrentThread(), nullptr);
  const uint32_t mine = XThread::GetCurrentThreadId();
  EXPECT_NE(mine, 0u);
  EXPECT_EQ(XThread::GetCurrentThreadId(), mine);
  EXPECT_NE(mine, thread->thread_id());
}

// The hint, modulo the number of allowed processors, is an index into that list and not a
// processor number. Hint 4 over {2, 5, 7} gives index 1, so processor 5; hint 2 over {6} gives
// index 0, so processor 6. An empty list gives -1 in place of a division by zero.
TEST(XThreadTest, ProcessorHintMapsModuloTheHostProcessors) {
  struct Case {
    uint32_t hint;
    std::vector<int> allowed;
    int expected;
  };
  const Case cases[] = {
      {0, {0, 1, 2, 3}, 0}, {3, {0, 1, 2, 3}, 3}, {5, {0, 1, 2, 3}, 1}, {5, {0, 1}, 1},
      {4, {2, 5, 7}, 5},    {2, {6}, 6},          {1, {}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ProcessorForHint(c.hint, c.allowed), c.expected) << c.hint;
  }
}

TEST(XThreadTest, ABackgroundHostThreadKeepsItsNicenessAndLeavesOtherThreadsAlone) {
  bool made = false;
  int policy = -1;
  int nice_before = 0;
  int nice_after = 0;
  // On Linux the policy and the niceness belong to a single thread, and 0 means the caller, so the
  // readings are taken inside the worker. A separate thread also keeps the change away from the
  // one that runs the remaining tests.
  std::thread worker([&] {
    nice_before = getpriority(PRIO_PROCESS, 0);
    made = host::MakeCurrentThreadBackground();
    policy = sched_getscheduler(0);
    nice_after = getpriority(PRIO_PROCESS, 0);
  });
  worker.join();
  EXPECT_TRUE(made);
  EXPECT_EQ(policy, SCHED_BATCH);
  EXPECT_EQ(nice_after, nice_before);
  EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);  // the thread that started it
}

TEST(XThreadTest, ProcessorHintPinsTheHostThread) {
  const std::vector<int>& allowed = host::AllowedProcessors();
  ASSERT_FALSE(allowed.empty());
  object_ref<XEvent> started = XEvent::Create(false, false);
  object_ref<XEvent> repin = XEvent::Create(false, false);
  // PinnedProcessor returns -1 or a processor number, so -2 can't pass for a reading if the body
  // never gets that far.
  int at_start = -2;
  int after_repin = -2;
  XThread::CreateParams params;
  params.suspended = true;
  params.processor = 5;
  object_ref<XThread> thread = XThread::Create(
      [&] {
        at_start = PinnedProcessor();
        started->Set();
        // The body stays here while the test changes the hint, so the second reading is taken
        // after the new pinning.
        WaitGuarded(*repin);
        after_repin = PinnedProcessor();
        return 0u;
      },
      params);
  ASSERT_TRUE(thread);
  // The object reports the hint as given, not the host processor it maps to.
  EXPECT_EQ(thread->processor(), 5);
  thread->Resume();
  ASSERT_EQ(WaitGuarded(*started), kStatusWait0);
  // Pinned again while it runs: the hint is applied to the running host thread.
  EXPECT_EQ(kernel::XSetThreadProcessor(thread.get(), 2), 5);
  repin->Set();
  ASSERT_EQ(WaitGuarded(*thread), kStatusWait0);
  // With four allowed processors 0 to 3, hint 5 lands on 1 and hint 2 on 2. Going through
  // ProcessorForHint keeps the test valid on hosts with other sets.
  EXPECT_EQ(at_start, host::ProcessorForHint(5, allowed));
  EXPECT_EQ(after_repin, host::ProcessorForHint(2, allowed));
}

TEST(XThreadTest, HintsAboveTheLastHardwareThreadAreRefused) {
  XThread::CreateParams params;
  params.suspended = true;
  object_ref<XThread> thread = XThread::Create([] { return 0u; }, params);
  ASSERT_TRUE(thread);
  EXPECT_EQ(kernel::XSetThreadProcessor(thread.get(), 0), 0);  // none set before
  EXPECT_EQ(kernel::XSetThreadProcessor(thread.get(), 3), 0);
  // A refused hint answers -1 and leaves the earlier one, 3, in place.
  EXPECT_EQ(kernel::XSetThreadProcessor(thread.get(), 6), -1);
  EXPECT_EQ(thread->processor(), 3);
  EXPECT_EQ(kernel::XSetThreadProcessor(nullptr, 1), -1);
  EXPECT_TRUE(kernel::SetThreadPriority(thread.get(), -1));
  EXPECT_EQ(thread->priority(), -1);
  EXPECT_FALSE(kernel::SetThreadPriority(nullptr, 0));
  // The thread was suspended throughout the calls above; it is let go so that it ends before the
  // test does.
  thread->Resume();
  EXPECT_EQ(WaitGuarded(*thread), kStatusWait0);
}

// Doubles r3 and adds 1 when there is a memory base, so an even result also shows that the base
// was null.
void DoubleThunk(cpu::PPCContext& ctx, uint8_t* base) {
  ctx.r3 = ctx.r3 * 2 + (base != nullptr ? 1 : 0);
}

const cpu::PPCFuncMapping kThreadEntries[] = {{0x82076B40u, DoubleThunk}, {0, nullptr}};

TEST(XThreadTest, StartsAGameFunctionByConsoleAddress) {
  KernelState kernel;
  ASSERT_EQ(kernel.function_table().Register(kThreadEntries), status::kSuccess);
  // The kernel is passed in here, so it need not be current. The argument 21 arrives in r3.
  object_ref<XThread> thread = XThread::CreateGuest(kernel, 0x82076B40u, 21, {});
  ASSERT_TRUE(thread);
  ASSERT_EQ(WaitGuarded(*thread), kStatusWait0);
  EXPECT_EQ(thread->exit_code(), 42u);  // r3 in, r3 out; no guest memory, so a null base

  fwk::test::CategoryCapture log("kernel");
  // Four bytes past the registered entry is no match: the lookup wants the exact start address.
  // The quoted name is empty because the parameters give none.
  EXPECT_FALSE(XThread::CreateGuest(kernel, 0x82076B44u, 0, {}));
  EXPECT_THAT(log.Texts(), ::testing::ElementsAre("Thread \"\" not created: no entry at 82076B44"));
}

TEST(XThreadTest, SystemCallStartsByConsoleAddressThroughTheCurrentKernel) {
  // This has to come before MakeCurrent, since the system call has no kernel argument and finds
  // the function table through the current state.
  EXPECT_FALSE(kernel::CreateThread(0, 0x82076B40u, 5, 0));  // no kernel state yet
  KernelState kernel;
  kernel.MakeCurrent();
  ASSERT_EQ(kernel.function_table().Register(kThreadEntries), status::kSuccess);
  object_ref<XThread> thread = kernel::CreateThread(0, 0x82076B40u, 5, kernel::kCreateSuspended);
  ASSERT_TRUE(thread);
  EXPECT_EQ(kernel::ResumeThread(thread.get()), 1u);
  ASSERT_EQ(kernel::WaitForSingleObject(thread.get(), kernel::kInfinite), kernel::kWaitObject0);
  // 5 doubled, with nothing added for the null base.
  EXPECT_EQ(thread->exit_code(), 10u);
}

}  // namespace
}  // namespace loom::kernel
