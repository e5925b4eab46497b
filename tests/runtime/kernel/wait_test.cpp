/*
 * Checks events, waits on one or several objects, and the system library calls built over them. An
 * auto-reset event gives its signal to a single wait and clears, while a manual-reset event stays
 * set until it is reset; most expectations follow from that difference. Zero-time polls inspect a
 * state without sleeping, and guarded waits let threads block and finish. Threads are waited on as
 * objects too, and report what their own wait returned through their exit code.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xevent.h"
#include "runtime/kernel/xthread.h"
#include "tests/runtime/kernel/wait_helpers.h"

namespace loom::kernel {
namespace {

using namespace loom::kernel::testing;

// Two polls in a row show what the first one took: a set auto-reset event gives success and then a
// timeout, a set manual-reset event gives success twice.
TEST(EventTest, InitialStateAndWhatAWaitTakes) {
  struct Case {
    bool manual_reset;
    bool initial;
    Status first;
    Status second;
  };
  const Case cases[] = {
      {false, true, kStatusWait0, status::kTimeout},
      {true, true, kStatusWait0, kStatusWait0},
      {false, false, status::kTimeout, status::kTimeout},
      {true, false, status::kTimeout, status::kTimeout},
  };
  for (const Case& c : cases) {
    object_ref<XEvent> event = XEvent::Create(c.manual_reset, c.initial);
    EXPECT_EQ(Poll(*event), c.first) << c.manual_reset << c.initial;
    EXPECT_EQ(Poll(*event), c.second) << c.manual_reset << c.initial;
  }
}

TEST(EventTest, SetResetPulseReportThePreviousState) {
  for (bool manual : {false, true}) {
    object_ref<XEvent> event = XEvent::Create(manual, false);
    // Each call returns the state from before it, so the first Set reports false and the second
    // true.
    EXPECT_FALSE(event->Set());
    EXPECT_TRUE(event->Set());
    EXPECT_TRUE(event->Reset());
    EXPECT_FALSE(event->Reset());
    // With nobody waiting a pulse leaves nothing behind, whatever the state was.
    EXPECT_FALSE(event->Pulse());
    EXPECT_EQ(Poll(*event), status::kTimeout);
    event->Set();
    // The pulse reports that the event was set, and clears it even for the manual-reset kind.
    EXPECT_TRUE(event->Pulse());
    EXPECT_FALSE(event->IsSignalled());
  }
}

// Each side sets the other's event and then sleeps on its own, so a single lost or doubled signal
// in the 2000 rounds breaks the sequence.
TEST(EventTest, AutoResetEventsHandOffEveryRoundBetweenThreads) {
  object_ref<XEvent> ping = XEvent::Create(false, false);
  object_ref<XEvent> pong = XEvent::Create(false, false);
  constexpr int kRounds = 2000;
  int shared = 0;  // touched by one side at a time, passed over by the events
  object_ref<XThread> partner = XThread::Create(
      [&] {
        for (int i = 0; i < kRounds; ++i) {
          if (WaitGuarded(*ping) != kStatusWait0) {
            return 1u;
          }
          ++shared;
          pong->Set();
        }
        return 0u;
      },
      {});
  ASSERT_TRUE(partner);
  for (int i = 0; i < kRounds; ++i) {
    ping->Set();
    ASSERT_EQ(WaitGuarded(*pong), kStatusWait0) << "round " << i;
    // The partner increments before it sets pong, so the new value must be visible once the wait
    // returns.
    ASSERT_EQ(shared, i + 1);
  }
  ASSERT_EQ(WaitGuarded(*partner), kStatusWait0);
  EXPECT_EQ(partner->exit_code(), 0u);
}

TEST(EventTest, OneSetOfAnAutoResetEventReleasesOneWaiter) {
  object_ref<XEvent> event = XEvent::Create(false, false);
  std::array<object_ref<XThread>, 2> waiters;
  for (uint32_t i = 0; i < 2; ++i) {
    // Each thread exits with its own index, or with 9 if its wait failed, so the exit code can be
    // compared with the index that WaitMultiple returns.
    waiters[i] =
        XThread::Create([&event, i] { return WaitGuarded(*event) == kStatusWait0 ? i : 9u; }, {});
    ASSERT_TRUE(waiters[i]);
  }
  event->Set();
  XObject* const both[] = {waiters[0].get(), waiters[1].get()};
  // A thread object becomes signalled when the thread ends, so the result is the index of the
  // waiter that was released.
  const Status first = WaitMultiple(both, WaitType::kAny, &kGuard);
  // Rules out a timeout or an error before the status is used as an array index.
  ASSERT_LT(first, 2u);
  EXPECT_EQ(waiters[first]->exit_code(), first);
  // The signal went to that waiter alone: the event is clear and the other still waits.
  EXPECT_FALSE(event->IsSignalled());
  EXPECT_EQ(waiters[1 - first]->exit_code(), XThread::kStillActive);
  event->Set();
  EXPECT_EQ(WaitMultiple(both, WaitType::kAll, &kGuard), kStatusWait0);
  EXPECT_EQ(waiters[1 - first]->exit_code(), 1 - first);
}

TEST(EventTest, ManualResetReleasesEveryWaiterAndStaysSet) {
  object_ref<XEvent> gate = XEvent::Create(true, false);
  // These references keep the threads alive; objects below holds bare pointers to the same threads
  // for WaitMultiple.
  std::vector<object_ref<XThread>> threads;
  std::vector<XObject*> objects;
  for (int i = 0; i < 4; ++i) {
    threads.push_back(XThread::Create([&gate] { return WaitGuarded(*gate); }, {}));
    ASSERT_TRUE(threads.back());
    objects.push_back(threads.back().get());
  }
  gate->Set();
  ASSERT_EQ(WaitMultiple(objects, WaitType::kAll, &kGuard), kStatusWait0);
  for (const auto& t : threads) {
    // The exit code is the status of each thread's own wait on the gate.
    EXPECT_EQ(t->exit_code(), kStatusWait0);
  }
  EXPECT_TRUE(gate->IsSignalled());
}

TEST(WaitMultipleTest, WaitAnyTakesTheLowestSignalledObjectOnly) {
  std::array<object_ref<XEvent>, 3> events = {
      XEvent::Create(false, false), XEvent::Create(false, false), XEvent::Create(false, false)};
  XObject* const objects[] = {events[0].get(), events[1].get(), events[2].get()};
  EXPECT_EQ(WaitMultiple(objects, WaitType::kAny, &kPoll), status::kTimeout);
  // Event 2 is set before event 1, yet the wait picks 1: position in the list decides, not the
  // order of signalling. Event 2 keeps its signal for the next wait, and the last one finds
  // nothing left.
  events[2]->Set();
  events[1]->Set();
  EXPECT_EQ(WaitMultiple(objects, WaitType::kAny, &kPoll), kStatusWait0 + 1);
  EXPECT_TRUE(events[2]->IsSignalled());
  EXPECT_EQ(WaitMultiple(objects, WaitType::kAny, &kPoll), kStatusWait0 + 2);
  EXPECT_EQ(WaitMultiple(objects, WaitType::kAny, &kPoll), status::kTimeout);
}

TEST(WaitMultipleTest, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
  object_ref<XEvent> a = XEvent::Create(false, false);
  object_ref<XEvent> b = XEvent::Create(false, false);
  XObject* const objects[] = {a.get(), b.get()};
  a->Set();
  EXPECT_EQ(WaitMultiple(objects, WaitType::kAll, &kPoll), status::kTimeout);
  // The failed wait must not consume a's signal, or a later wait for both could not succeed.
  EXPECT_TRUE(a->IsSignalled());
  b->Set();
  EXPECT_EQ(WaitMultiple(objects, WaitType::kAll, &kPoll), kStatusWait0);
  EXPECT_FALSE(a->IsSignalled());
  EXPECT_FALSE(b->IsSignalled());
}

TEST(WaitMultipleTest, SleepingWaitAllIsSatisfiedByTheLastSignal) {
  object_ref<XEvent> a = XEvent::Create(false, false);
  object_ref<XEvent> b = XEvent::Create(true, false);
  object_ref<XThread> waiter = XThread::Create(
      [&] {
        XObject* const objects[] = {a.get(), b.get()};
        return WaitMultiple(objects, WaitType::kAll, &kGuard);
      },
      {});
  ASSERT_TRUE(waiter);
  // The result is the same whether the waiter is already asleep or starts after both sets, as a's
  // signal stays until b's arrives.
  a->Set();
  b->Set();
  ASSERT_EQ(WaitGuarded(*waiter), kStatusWait0);
  EXPECT_EQ(waiter->exit_code(), kStatusWait0);
  EXPECT_FALSE(a->IsSignalled());  // auto reset: taken by the wait
  EXPECT_TRUE(b->IsSignalled());   // manual reset: stays
}

TEST(WaitMultipleTest, AHandleClosedDuringAWaitLeavesTheObjectToTheWaiter) {
  object_ref<XEvent> closed = XEvent::Create(false, false);
  object_ref<XEvent> stop = XEvent::Create(false, false);
  XObject* const objects[] = {closed.get(), stop.get()};
  object_ref<XThread> waiter =
      XThread::Create([&objects] { return WaitMultiple(objects, WaitType::kAny, &kGuard); }, {});
  ASSERT_TRUE(waiter);
  // A wait registers with all its objects at once: once it is on the last, it sleeps on both.
  while (stop->waiter_count() == 0) {
    std::this_thread::yield();
  }
  closed.reset();  // the last handle, while the wait still looks at the event
  stop->Set();
  ASSERT_EQ(WaitGuarded(*waiter), kStatusWait0);
  // Index 1 is stop, so the wait was not ended by the closing of the other event.
  EXPECT_EQ(waiter->exit_code(), kStatusWait0 + 1);
  // The finished wait has taken itself off the object's list of waiters.
  EXPECT_EQ(stop->waiter_count(), 0u);
}

TEST(WaitMultipleTest, RefusesBadArgumentLists) {
  // Set and manual-reset, so an accepted list succeeds at once and a refusal can only come from
  // the arguments.
  object_ref<XEvent> e = XEvent::Create(true, true);
  std::vector<XObject*> too_many(kMaximumWaitObjects + 1, e.get());
  XObject* const with_null[] = {e.get(), nullptr};
  XObject* const twice[] = {e.get(), e.get()};
  EXPECT_EQ(WaitMultiple({}, WaitType::kAny, &kPoll), status::kInvalidParameter);
  EXPECT_EQ(WaitMultiple(too_many, WaitType::kAny, &kPoll), status::kInvalidParameter);
  EXPECT_EQ(WaitMultiple(with_null, WaitType::kAny, &kPoll), status::kInvalidParameter);
  // The same object twice is refused when waiting for all, but accepted when waiting for any.
  EXPECT_EQ(WaitMultiple(twice, WaitType::kAll, &kPoll), status::kInvalidParameter);
  EXPECT_EQ(WaitMultiple(twice, WaitType::kAny, &kPoll), kStatusWait0);
  // Exactly the maximum is accepted; one more was refused above.
  std::vector<XObject*> most(kMaximumWaitObjects, e.get());
  EXPECT_EQ(WaitMultiple(most, WaitType::kAny, &kPoll), kStatusWait0);
}

TEST(WaitMultipleTest, TimeOutForms) {
  object_ref<XEvent> never = XEvent::Create(false, false);
  // Negative times are relative and count units of 100 ns, so 10000 of them make one millisecond.
  const int64_t one_millisecond = -10000;
  const int64_t long_past = 1;  // absolute: just after the console's time origin
  // The lowest value has no positive counterpart in 64 bits, so simply negating it would overflow.
  // The event is set first, so the wait returns without sleeping that long.
  const int64_t far_relative = INT64_MIN;
  EXPECT_EQ(never->Wait(0, 0, false, &one_millisecond), status::kTimeout);
  EXPECT_EQ(never->Wait(0, 0, false, &long_past), status::kTimeout);
  never->Set();
  EXPECT_EQ(never->Wait(0, 0, false, &far_relative), kStatusWait0);
  // The previous wait took the signal of this auto-reset event. Without another Set, the wait
  // below, which has no time limit, would not return.
  never->Set();
  EXPECT_EQ(never->Wait(0, 0, false, nullptr), kStatusWait0);
}

TEST(SystemApiTest, WaitsAnswerInTheSystemLibrarysCodes) {
  object_ref<XEvent> event = CreateEvent(false, false);
  EXPECT_EQ(WaitForSingleObject(event.get(), 0), kWaitTimeout);
  EXPECT_EQ(WaitForSingleObject(event.get(), 1), kWaitTimeout);
  EXPECT_TRUE(SetEvent(event.get()));
  // Takes the signal, which leaves event clear for the checks on several objects below.
  EXPECT_EQ(WaitForSingleObject(event.get(), kInfinite), kWaitObject0);
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), kWaitFailed);
  EXPECT_FALSE(SetEvent(nullptr));

  object_ref<XEvent> other = CreateEvent(true, true);
  XObject* const objects[] = {event.get(), other.get()};
  // Only other is set, so waiting for any gives index 1, while waiting for all times out.
  EXPECT_EQ(WaitForMultipleObjects(2, objects, false, 0), kWaitObject0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, objects, true, 0), kWaitTimeout);
  EXPECT_EQ(WaitForMultipleObjects(0, objects, false, 0), kWaitFailed);
  EXPECT_TRUE(ResetEvent(other.get()));
  EXPECT_EQ(WaitForSingleObject(other.get(), 0), kWaitTimeout);
  EXPECT_TRUE(CloseHandle(other));
  // The first close used up the reference, so closing the same variable again is refused.
  EXPECT_FALSE(CloseHandle(other));
}

}  // namespace
}  // namespace loom::kernel
