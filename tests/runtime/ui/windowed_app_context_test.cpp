/*
 * Checks how work reaches the UI thread, through the SDL context with its real loop and through a
 * stub whose loop the test plays itself. In the SDL tests the test's own thread is the UI thread:
 * it initialises the context, closures are queued from there or from workers, and
 * RunMainMessageLoop runs them until a quit is asked for. The stub tests drain the queue by
 * calling ExecutePendingFunctionsFromUIThread, and check the closed queue, the release of a
 * waiting caller and the single quit hook. Closures capture the test's locals by reference, so
 * workers that use them are joined before the locals are read or go away.
 */
#include "runtime/ui/windowed_app_context.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/ui/sdl_windowed_app_context.h"
#include "tests/runtime/ui/ui_test_support.h"

namespace loom::ui {
namespace {

// A context without a loop: the test plays the loop, and learns when work has been queued.
class QueueOnlyContext final : public WindowedAppContext {
 public:
  // Blocks until a notification has come in since the last wait, then uses it up. The flag keeps a
  // notification that arrives before the wait from being lost, and several that arrive before one
  // wait count as one.
  void WaitForNotification() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return notified_; });
    notified_ = false;
  }
  // Plays the step in which a loop notices its wake-up: the next post then notifies again. It runs
  // none of the queued work.
  void TakeNotification() { AcknowledgePendingFunctionsNotification(); }
  int quit_calls = 0;

 protected:
  // Called on the posting thread, hence the mutex around the flag. The lock is released before the
  // notify so that the woken waiter doesn't run straight into a held mutex.
  void NotifyUILoopOfPendingFunctions() override {
    {
      std::lock_guard lock(mutex_);
      notified_ = true;
    }
    cv_.notify_all();
  }
  void PlatformQuitFromUIThread() override { ++quit_calls; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool notified_ = false;
};

TEST(SDLWindowedAppContextTest, WorkPostedFromOtherThreadsRunsOnTheUIThreadInOrder) {
  testing::UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  const std::thread::id ui_thread = std::this_thread::get_id();

  constexpr int kThreads = 3;
  constexpr int kCallsPerThread = 200;
  // The outer vector gets its full size here and never grows, and the inner ones are filled only
  // by closures on the UI thread, so no lock is needed.
  std::vector<std::vector<int>> seen(kThreads);
  std::atomic<bool> wrong_thread{false};
  std::atomic<int> finished_threads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread index is copied because the loop goes on changing it. The other captures are
    // references and stay valid because the threads are joined below.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        EXPECT_TRUE(context.CallInUIThreadDeferred([&, t, i] {
          if (std::this_thread::get_id() != ui_thread) {
            wrong_thread = true;
          }
          seen[t].push_back(i);
        }));
      }
      // The atomic increment gives each thread a different count, so exactly one of them sees 3.
      // By then all 600 calls are queued, which puts the quit behind every one of them.
      if (++finished_threads == kThreads) {
        context.CallInUIThreadDeferred([&] { context.QuitFromUIThread(); });
      }
    });
  }
  EXPECT_EQ(context.RunMainMessageLoop(), 0);
  // The loop can end while the last worker is still returning from its post, so the threads are
  // joined before the results are checked and the context is destroyed.
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_FALSE(wrong_thread);
  for (int t = 0; t < kThreads; ++t) {
    // A fatal check, because the loop below indexes up to kCallsPerThread and would read past a
    // shorter vector.
    ASSERT_EQ(seen[t].size(), size_t{kCallsPerThread}) << "thread " << t;
    for (int i = 0; i < kCallsPerThread; ++i) {
      EXPECT_EQ(seen[t][i], i) << "thread " << t;
    }
  }
}

TEST(SDLWindowedAppContextTest, CallInUIThreadFromAnotherThreadReturnsAfterTheWorkRan) {
  testing::UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  int value = 0;  // written on the UI thread, read by the worker after the call returns
  int value_seen_by_worker = -1;
  bool worker_result = false;
  std::thread worker([&] {
    // Blocks the worker until the UI thread has run the closure. That wait is what orders the
    // plain write of value before the read on the next line.
    worker_result = context.CallInUIThread([&] { value = 42; });
    value_seen_by_worker = value;
    // The quit is posted last because the blocking call above needs a running loop to finish it.
    context.CallInUIThreadDeferred([&] { context.QuitFromUIThread(); });
  });
  EXPECT_EQ(context.RunMainMessageLoop(), 0);
  worker.join();
  EXPECT_TRUE(worker_result);
  EXPECT_EQ(value_seen_by_worker, 42);
}

TEST(SDLWindowedAppContextTest, CallInUIThreadOnTheUIThreadRunsAtOnceAheadOfQueuedWork) {
  testing::UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  std::vector<char> order;
  // A deferred call is queued even when it is made on the UI thread, so 'd' is still waiting when
  // 'i' runs.
  context.CallInUIThreadDeferred([&] { order.push_back('d'); });
  EXPECT_TRUE(context.CallInUIThread([&] { order.push_back('i'); }));
  EXPECT_EQ(order, std::vector<char>{'i'});
  context.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(order, (std::vector<char>{'i', 'd'}));
}

TEST(SDLWindowedAppContextTest, QuitEndsTheLoopAndLeavesLaterWorkForTheFinalRun) {
  testing::UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  std::vector<int> ran;
  context.CallInUIThreadDeferred([&] {
    ran.push_back(1);
    context.QuitFromUIThread();
    // Posted while its own batch is running, so it belongs to the next batch, which the ended loop
    // no longer takes.
    context.CallInUIThreadDeferred([&] { ran.push_back(3); });
  });
  context.CallInUIThreadDeferred([&] { ran.push_back(2); });
  EXPECT_EQ(context.RunMainMessageLoop(), 0);
  EXPECT_TRUE(context.HasQuitFromUIThread());
  // The batch that held the quit runs to its end; what it posted waits for the entry's final run.
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  context.ExecutePendingFunctionsFromUIThread(false);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(SDLWindowedAppContextTest, WorkPostedBeforeInitialisationRunsInTheLoop) {
  testing::UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  std::vector<int> ran;
  context.CallInUIThreadDeferred([&] { ran.push_back(1); });
  ASSERT_TRUE(context.Initialize());
  // The thread is joined before the loop starts, which fixes the order: 1 is queued before
  // initialisation and 2 after it. Losing the early post would leave only 2 in the result.
  std::thread([&] {
    context.CallInUIThreadDeferred([&] {
      ran.push_back(2);
      context.QuitFromUIThread();
    });
  }).join();
  EXPECT_EQ(context.RunMainMessageLoop(), 0);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(SDLWindowedAppContextTest, QuitBeforeTheLoopReturnsAtOnce) {
  testing::UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  // Nothing is queued, so the loop has to notice the earlier quit by itself before it sleeps, or
  // this test would hang.
  context.QuitFromUIThread();
  EXPECT_EQ(context.RunMainMessageLoop(), 0);
}

TEST(SDLWindowedAppContextTest, DelayedCallsRunFromTheLoopInRequestOrder) {
  testing::UseVideoDriver("offscreen");
  SDLWindowedAppContext context;
  ASSERT_TRUE(context.Initialize());
  std::vector<int> ran;
  context.CallInUIThreadAfterFromUIThread(std::chrono::milliseconds(0), [&] { ran.push_back(1); });
  // Both calls have the same zero delay, so only the order of the requests can decide between
  // them. The quit sits in the second one, so running it first would show in the result.
  context.CallInUIThreadAfterFromUIThread(std::chrono::milliseconds(0), [&] {
    ran.push_back(2);
    context.QuitFromUIThread();
  });
  EXPECT_EQ(context.RunMainMessageLoop(), 0);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// Without a window system the loop sleeps between events: an event another thread pushes while
// it sleeps still reaches it (a quit request, which ends a loop with no windows), and a delayed
// call runs no sooner than asked.
TEST(SDLWindowedAppContextTest, AHeadlessLoopWakesForPushedEventsAndDelayedCalls) {
  for (const char* driver : {"offscreen", "dummy"}) {
    testing::UseVideoDriver(driver);
    SDLWindowedAppContext context;
    ASSERT_TRUE(context.Initialize()) << driver;
    // Taken before the call is requested, so the measured time covers the whole delay and cannot
    // come out shorter than a correctly timed 30 ms.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration delayed_after{};
    context.CallInUIThreadAfterFromUIThread(std::chrono::milliseconds(30), [&] {
      delayed_after = std::chrono::steady_clock::now() - start;
      // Detached because the closure must return for the loop to go back to sleep; the thread
      // captures nothing that could go away. Its 40 ms pause gives the loop time to sleep before
      // the event arrives, and SDL copies the event, so the local may end with the thread.
      std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }).detach();
    });
    EXPECT_EQ(context.RunMainMessageLoop(), 0) << driver;
    EXPECT_TRUE(context.HasQuitFromUIThread()) << driver;
    EXPECT_GE(delayed_after, std::chrono::milliseconds(30)) << driver;
  }
}

TEST(SDLWindowedAppContextTest, UnknownVideoDriverFailsInitialisationWithALogLine) {
  testing::UseVideoDriver("no_such_driver");
  testing::ScopedLogCapture log;
  SDLWindowedAppContext context;
  EXPECT_FALSE(context.Initialize());
  EXPECT_TRUE(log.Contains("SDL initialisation failed", spdlog::level::err));
  // A context that failed to initialise must return 1 from its loop instead of blocking.
  EXPECT_EQ(context.RunMainMessageLoop(), 1);
}

TEST(WindowedAppContextTest, FinalRunClosesTheQueue) {
  QueueOnlyContext context;
  int ran = 0;
  context.CallInUIThreadDeferred([&] { ++ran; });
  context.ExecutePendingFunctionsFromUIThread(true);
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(context.CallInUIThreadDeferred([&] { ++ran; }));
  bool worker_result = true;
  // Nobody drains the queue any more, so the blocking call must be refused at once or the join
  // would hang. The result starts as true to make the refusal visible.
  std::thread worker([&] { worker_result = context.CallInUIThread([&] { ++ran; }); });
  worker.join();
  EXPECT_FALSE(worker_result);
  EXPECT_EQ(ran, 1);
}

TEST(WindowedAppContextTest, WaitingCallerIsReleasedWhenTheContextGoes) {
  auto context = std::make_unique<QueueOnlyContext>();
  bool ran = false;
  bool worker_result = true;
  std::thread worker([&] { worker_result = context->CallInUIThread([&] { ran = true; }); });
  // The notification comes from inside the worker's call, so by now the worker has finished
  // reading the context pointer that reset() changes.
  context->WaitForNotification();  // the call is queued and its caller waits
  context.reset();
  worker.join();
  EXPECT_FALSE(worker_result);
  EXPECT_FALSE(ran);
}

TEST(WindowedAppContextTest, WorkQueuedByWorkWaitsForTheNextRunUnlessFinal) {
  QueueOnlyContext context;
  std::vector<int> ran;
  std::function<void()> requeue;  // work that queues itself again, as a paint loop would
  int requeues_left = 3;
  requeue = [&] {
    ran.push_back(0);
    // Work runs four times in all: the count goes 3, 2, 1, 0 and the fourth run queues nothing.
    // The plain run takes one of them and the final run the other three, following the chain until
    // the queue is empty.
    if (requeues_left-- > 0) {
      context.CallInUIThreadDeferred(requeue);
    }
  };
  context.CallInUIThreadDeferred(requeue);
  context.CallInUIThreadDeferred([&] { ran.push_back(1); });
  context.ExecutePendingFunctionsFromUIThread();
  EXPECT_EQ(ran, (std::vector<int>{0, 1}));
  context.ExecutePendingFunctionsFromUIThread(true);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 0, 0, 0}));
  EXPECT_FALSE(context.CallInUIThreadDeferred([] {}));
}

TEST(WindowedAppContextTest, OneWakeUpPerBatchAndQuitOnce) {
  QueueOnlyContext context;
  context.CallInUIThreadDeferred([] {});
  context.WaitForNotification();
  // A second post before the loop took the batch needs no second wake-up...
  std::thread([&] { context.CallInUIThreadDeferred([] {}); }).join();
  // ...and after the loop took it, the next post wakes it again.
  context.TakeNotification();
  std::thread([&] { context.CallInUIThreadDeferred([] {}); }).join();
  context.WaitForNotification();

  context.QuitFromUIThread();
  // The second quit must not reach the platform hook again, which is why the count stays at 1.
  context.QuitFromUIThread();
  EXPECT_TRUE(context.HasQuitFromUIThread());
  EXPECT_EQ(context.quit_calls, 1);
}

}  // namespace
}  // namespace loom::ui
