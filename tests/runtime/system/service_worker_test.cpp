/*
 * Checks the life of an overlapped request: Submit marks its block pending and queues the work,
 * the worker runs the works one after another, and each returned Completion ends up in the block.
 * Callers then learn the outcome by polling, by waiting on the block or through its event. A
 * cancel, or the end of the worker, drops a work that is still queued, but a running one is left
 * to finish. The tests hold the first work at a gate, so that what is queued behind it stays
 * queued while they look.
 */
#include "runtime/system/service_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xevent.h"
#include "runtime/system/overlapped.h"

namespace loom::system {
namespace {

// A work that waits until the test lets it finish, and says when it has started.
struct HeldWork {
  // A promise can be set only once, so one HeldWork serves one run of one work.
  std::promise<void> started;
  std::promise<void> release;
  // Has to stay below release, since members are initialised in the order of their declaration and
  // this one takes its future from it.
  std::shared_future<void> released = release.get_future().share();

  // The work keeps a pointer to this object, which must therefore live until the work has run.
  ServiceWorker::Work Make(Completion completion) {
    return [this, completion] {
      started.set_value();
      released.wait();
      return completion;
    };
  }
};

TEST(ServiceWorkerTest, CompletesAcceptedRequestsInOrderWithResultThenStatusThenEvent) {
  ServiceWorker worker;
  HeldWork first;
  XOverlapped blocks[3];
  std::mutex order_mutex;
  std::vector<int> order;
  kernel::object_ref<kernel::XEvent> event = kernel::CreateEvent(true, false);
  blocks[2].event = event.get();

  EXPECT_EQ(worker.Submit(&blocks[0], first.Make({kErrorSuccess, 11})), kErrorIoPending);
  for (int k = 1; k < 3; ++k) {
    EXPECT_EQ(worker.Submit(&blocks[k],
                            [&, k] {
                              // Runs on the worker's thread; the position in order shows when the
                              // work ran, and the two statuses differ so that mixed-up blocks
                              // would show.
                              std::lock_guard lock(order_mutex);
                              order.push_back(k);
                              return Completion{k == 1 ? kErrorInvalidData : kErrorSuccess,
                                                static_cast<uint32_t>(20 + k)};
                            }),
              kErrorIoPending);
  }
  first.started.get_future().wait();
  // While the first request runs, every block stays pending and says so.
  uint32_t result = 99;
  // The false asks for an answer without waiting; an unfinished request must leave the caller's
  // result as it was, hence the 99 put there first.
  EXPECT_EQ(XGetOverlappedResult(&blocks[1], &result, false), kErrorIoIncomplete);
  EXPECT_EQ(result, 99u);
  EXPECT_EQ(XGetOverlappedExtendedError(&blocks[2]), kErrorIoIncomplete);
  EXPECT_FALSE(event->IsSignalled());
  first.release.set_value();

  // The event is set last, so after this wait the status and result of blocks[2] can be read with
  // no further waiting.
  EXPECT_EQ(kernel::WaitForSingleObject(event.get(), kernel::kInfinite), kernel::kWaitObject0);
  EXPECT_EQ(blocks[2].status.load(std::memory_order_acquire), kErrorSuccess);
  // 20 + k with k = 2; the request before it, with k = 1, gives 21.
  EXPECT_EQ(blocks[2].result, 22u);
  EXPECT_EQ(XGetOverlappedResult(&blocks[0], &result, true), kErrorSuccess);
  EXPECT_EQ(result, 11u);
  // A request that fails still hands over its result along with the error.
  EXPECT_EQ(XGetOverlappedResult(&blocks[1], &result, true), kErrorInvalidData);
  EXPECT_EQ(result, 21u);
  EXPECT_EQ(XGetOverlappedExtendedError(&blocks[1]), kErrorInvalidData);
  EXPECT_EQ(XGetOverlappedExtendedError(&blocks[0]), kErrorSuccess);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(ServiceWorkerTest, WaitingForAResultBlocksUntilTheWorkerCompletesIt) {
  ServiceWorker worker;
  HeldWork held;
  XOverlapped block;
  // A status other than success and the initial 0 of seen_status, so the waiter can only have got
  // it from the completed block.
  worker.Submit(&block, held.Make({kErrorNoMoreFiles, 5}));
  std::atomic<bool> waiting_done{false};
  uint32_t seen_status = 0;
  std::thread waiter([&] {
    uint32_t result = 0;
    seen_status = XGetOverlappedResult(&block, &result, true);
    waiting_done.store(true);
  });
  held.started.get_future().wait();
  held.release.set_value();
  waiter.join();
  EXPECT_TRUE(waiting_done.load());
  EXPECT_EQ(seen_status, kErrorNoMoreFiles);
}

TEST(ServiceWorkerTest, CancelDropsAQueuedRequestWithoutRunningIt) {
  ServiceWorker worker;
  HeldWork held;
  XOverlapped running;
  XOverlapped queued;
  kernel::object_ref<kernel::XEvent> event = kernel::CreateEvent(true, false);
  queued.event = event.get();
  bool ran = false;
  worker.Submit(&running, held.Make({kErrorSuccess, 0}));
  worker.Submit(&queued, [&] {
    ran = true;
    return Completion{};
  });
  held.started.get_future().wait();
  // The worker is still held by the first work here, so the cancel has to complete the queued
  // block itself instead of leaving that to the worker.
  EXPECT_EQ(XCancelOverlapped(&queued), kErrorSuccess);
  EXPECT_EQ(queued.status.load(), kErrorCancelled);
  EXPECT_EQ(XGetOverlappedExtendedError(&queued), kErrorCancelled);
  // A cancelled request signals its event too; otherwise whoever waits on it would never wake.
  EXPECT_TRUE(event->IsSignalled());
  held.release.set_value();
  uint32_t result = 0;
  EXPECT_EQ(XGetOverlappedResult(&running, &result, true), kErrorSuccess);
  // The worker is past the dropped request: a request submitted after it runs, and this one
  // never did.
  XOverlapped later;
  worker.Submit(&later, [] { return Completion{}; });
  EXPECT_EQ(XGetOverlappedResult(&later, &result, true), kErrorSuccess);
  EXPECT_FALSE(ran);
}

// The owner of a running request may free its buffers as soon as the cancel returns: by then the
// request has written everything it will write.
TEST(ServiceWorkerTest, CancelOfARunningRequestReturnsOnlyOnceItHasCompleted) {
  ServiceWorker worker;
  HeldWork held;
  XOverlapped block;
  auto buffer = std::make_unique<uint32_t>(0);
  worker.Submit(&block, [&] {
    held.started.set_value();
    held.released.wait();
    *buffer = 7;
    return Completion{kErrorSuccess, 1};
  });
  held.started.get_future().wait();
  // Both start at values the finished request does not leave, so a cancel that came back too early
  // would show as pending or as 0.
  uint32_t status_after_cancel = kErrorIoPending;
  uint32_t buffer_after_cancel = 0;
  std::thread canceller([&] {
    XCancelOverlapped(&block);
    status_after_cancel = block.status.load(std::memory_order_acquire);
    buffer_after_cancel = *buffer;
  });
  held.release.set_value();
  canceller.join();
  // Cancelling does not replace the outcome of a work that has started: it keeps its own status,
  // not kErrorCancelled.
  EXPECT_EQ(status_after_cancel, kErrorSuccess);
  EXPECT_EQ(buffer_after_cancel, 7u);
}

TEST(ServiceWorkerTest, CancelOfNothingPendingAnswersAtOnce) {
  XOverlapped never_submitted;
  // A block that was never submitted is not pending, so there is nothing to wait for and the
  // cancel succeeds without any worker.
  EXPECT_EQ(XCancelOverlapped(&never_submitted), kErrorSuccess);
  EXPECT_EQ(XCancelOverlapped(nullptr), kErrorInvalidParameter);
  ServiceWorker worker;
  XOverlapped done;
  worker.Submit(&done, [] { return Completion{kErrorAccessDenied, 0}; });
  uint32_t result = 0;
  EXPECT_EQ(XGetOverlappedResult(&done, &result, true), kErrorAccessDenied);
  EXPECT_EQ(XCancelOverlapped(&done), kErrorSuccess);
  // The late cancel leaves the status of the finished request alone.
  EXPECT_EQ(done.status.load(), kErrorAccessDenied);
}

TEST(ServiceWorkerTest, AWorkerThatStopsCancelsWhatIsStillQueued) {
  // The gate, the blocks and the thread stand outside the inner scope because they are still used
  // while the worker is being destroyed at its end.
  HeldWork held;
  XOverlapped running;
  XOverlapped queued;
  std::thread releaser;
  {
    ServiceWorker worker;
    worker.Submit(&running, held.Make({kErrorSuccess, 3}));
    worker.Submit(&queued, [] { return Completion{}; });
    held.started.get_future().wait();
    // The running work ends only once the stop has begun (the queued block no longer pending):
    // released earlier, the worker could rightly take the queued work before the stop. A stop
    // that cancels nothing is released after a while and fails below.
    releaser = std::thread([&] {
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (queued.status.load() == kErrorIoPending &&
             std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      held.release.set_value();
    });
  }
  // The join has to come after the scope: the releaser waits for the stop, which begins only when
  // the worker is destroyed there.
  releaser.join();
  EXPECT_EQ(running.status.load(), kErrorSuccess);
  EXPECT_EQ(queued.status.load(), kErrorCancelled);
}

}  // namespace
}  // namespace loom::system
