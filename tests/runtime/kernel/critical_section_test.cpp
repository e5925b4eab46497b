/*
 * Checks the critical section's ownership, nesting and blocking from several console threads. One
 * thread holds the section while others try, block or compete for it, and the outcome comes back
 * through exit codes, an event or a shared counter. The Rtl functions and the member functions act
 * on the same object and are mixed freely.
 */
#include "runtime/kernel/critical_section.h"

#include <gtest/gtest.h>

#include "runtime/kernel/xevent.h"
#include "runtime/kernel/xthread.h"
#include "tests/runtime/kernel/wait_helpers.h"

namespace loom::kernel {
namespace {

using kernel::object_ref;
using kernel::XEvent;
using kernel::XThread;
using namespace loom::kernel::testing;

// Runs body on a console thread and waits for it; its result comes back as the exit code.
uint32_t OnOtherThread(XThread::HostEntry body) {
  object_ref<XThread> thread = XThread::Create(std::move(body), {});
  // The failure value differs from the 0 and 1 that the bodies return, so a thread that was not
  // created or did not finish fails the caller's check.
  if (!thread || WaitGuarded(*thread) != kernel::kStatusWait0) {
    return 0xDEADu;
  }
  return thread->exit_code();
}

TEST(CriticalSectionTest, OwnerReentersAndOthersWaitForTheLastLeave) {
  CriticalSection section;
  RtlInitializeCriticalSection(&section);
  RtlEnterCriticalSection(&section);
  RtlEnterCriticalSection(&section);
  EXPECT_TRUE(RtlTryEnterCriticalSection(&section));
  EXPECT_EQ(section.recursion_count(), 3u);
  // Tries the section from a fresh thread and leaves at once if it got in, so the probe does not
  // change who holds it.
  const auto other_gets_in = [&] {
    return OnOtherThread([&] {
      if (!section.TryEnter()) {
        return 0u;
      }
      section.Leave();
      return 1u;
    });
  };
  // The probe is refused at 3, 2 and 1 holds; only after the third leave does it succeed.
  for (uint32_t held = 3; held > 0; --held) {
    EXPECT_EQ(other_gets_in(), 0u) << "held " << held << " times";
    RtlLeaveCriticalSection(&section);
  }
  EXPECT_EQ(section.recursion_count(), 0u);
  EXPECT_EQ(other_gets_in(), 1u);
}

TEST(CriticalSectionTest, BlockedEnterGetsInWhenTheOwnerLeaves) {
  CriticalSection section;
  object_ref<XEvent> entered = XEvent::Create(true, false);
  section.Enter();
  object_ref<XThread> waiter = XThread::Create(
      [&] {
        section.Enter();
        section.Enter();  // its own nesting, on top of having waited
        entered->Set();
        section.Leave();
        section.Leave();
        return 0u;
      },
      {});
  ASSERT_TRUE(waiter);
  // Holds whether the waiter is already blocked or has not yet run, so no delay is needed.
  EXPECT_EQ(Poll(*entered), status::kTimeout);  // it cannot be inside yet
  section.Leave();
  ASSERT_EQ(WaitGuarded(*waiter), kernel::kStatusWait0);
  EXPECT_TRUE(entered->IsSignalled());
  // Succeeds only if the waiter's two leaves undid both of its enters.
  EXPECT_TRUE(section.TryEnter());
  section.Leave();
}

TEST(CriticalSectionTest, KeepsOutOtherThreadsUnderContention) {
  CriticalSection section;
  int counter = 0;  // unprotected but for the section
  constexpr int kIncrements = 20000;
  const auto work = [&] {
    for (int i = 0; i < kIncrements; ++i) {
      section.Enter();
      section.Enter();
      ++counter;
      section.Leave();
      section.Leave();
    }
    return 0u;
  };
  object_ref<XThread> a = XThread::Create(work, {});
  object_ref<XThread> b = XThread::Create(work, {});
  ASSERT_TRUE(a && b);
  kernel::XObject* const both[] = {a.get(), b.get()};
  // Both threads must have ended before the counter is read without the section.
  ASSERT_EQ(kernel::WaitMultiple(both, kernel::WaitType::kAll, &kGuard), kernel::kStatusWait0);
  EXPECT_EQ(counter, 2 * kIncrements);
}

TEST(CriticalSectionTest, LeaveByANonOwnerChangesNothing) {
  CriticalSection section;
  section.Enter();
  EXPECT_EQ(OnOtherThread([&] {
              section.Leave();
              // The try shows that the stray leave did not release the owner's hold.
              return section.TryEnter() ? 1u : 0u;
            }),
            0u);
  EXPECT_EQ(section.recursion_count(), 1u);
  section.Leave();
  section.Leave();  // one too many: ignored
  EXPECT_EQ(section.recursion_count(), 0u);
}

}  // namespace
}  // namespace loom::kernel
