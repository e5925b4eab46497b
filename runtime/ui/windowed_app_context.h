// runtime/ui: the UI thread of a windowed application and the work other threads post to it.
// Whoever constructs a context makes the calling thread its UI thread; windows, presenters and
// overlays are touched there only, and other threads reach them by posting callables.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace loom::ui {

struct CallCompletion;

class WindowedAppContext {
 public:
  WindowedAppContext(const WindowedAppContext&) = delete;
  WindowedAppContext& operator=(const WindowedAppContext&) = delete;
  virtual ~WindowedAppContext();

  bool IsInUIThread() const { return std::this_thread::get_id() == ui_thread_id_; }

  // Queues `fn` to run on the UI thread after the work already queued, even when called from
  // the UI thread itself. False (and `fn` dropped) once the queue has been closed by a final
  // ExecutePendingFunctionsFromUIThread or by the context going away.
  bool CallInUIThreadDeferred(std::function<void()> fn);

  // Runs `fn` on the UI thread and returns once it has run: at once when called there,
  // otherwise queued and waited for. False when it could not run because the queue was closed
  // (also when the context is destroyed while the caller waits), so no caller waits for ever.
  bool CallInUIThread(std::function<void()> fn);

  // Runs, in order, the work queued when it is called; work that this work queues waits for the
  // next run, so work that re-queues itself cannot hold the loop. With `is_final` it runs until
  // the queue stays empty and then closes it: further posts are refused.
  void ExecutePendingFunctionsFromUIThread(bool is_final = false);

  // UI thread only. Runs `fn` on the UI thread from the main loop once `delay` has passed; for
  // animation that must go on while nothing else wakes the loop. Dropped when the loop ends.
  void CallInUIThreadAfterFromUIThread(std::chrono::milliseconds delay, std::function<void()> fn);

  // Asks the main loop to end; the loop returns after the work it is running.
  void QuitFromUIThread();
  bool HasQuitFromUIThread() const { return has_quit_.load(std::memory_order_acquire); }

 protected:
  WindowedAppContext();

  // Wakes the UI thread's loop so that it runs the queued work; called from any thread, at most
  // once per batch of posts until the loop has taken the batch.
  virtual void NotifyUILoopOfPendingFunctions() = 0;
  // Called on the UI thread once, when the quit is first asked for.
  virtual void PlatformQuitFromUIThread() = 0;

  // For the loop: the wake-up has been received, so the next post must wake it again.
  void AcknowledgePendingFunctionsNotification() {
    notification_pending_.store(false, std::memory_order_release);
  }

  // For the loop: runs the delayed calls that are due, and tells how long until the next one.
  void RunDueDelayedFunctionsFromUIThread();
  std::optional<std::chrono::steady_clock::duration> TimeUntilNextDelayedFunction() const;

  // Closes the queue and releases waiters; a derived destructor calls it before tearing down
  // what NotifyUILoopOfPendingFunctions uses.
  void ClosePendingFunctions();

 private:
  struct PendingCall {
    std::function<void()> fn;
    // Set for blocking calls: the caller waits on it.
    std::shared_ptr<CallCompletion> completion;
  };

  bool Enqueue(PendingCall call);

  struct DelayedCall {
    std::chrono::steady_clock::time_point due;
    uint64_t sequence;
    std::function<void()> fn;
  };

  const std::thread::id ui_thread_id_;
  std::atomic<bool> has_quit_{false};
  std::atomic<bool> notification_pending_{false};

  std::mutex pending_mutex_;
  std::deque<PendingCall> pending_;
  bool pending_closed_ = false;

  // UI thread only, ordered by due time, then by the order of the requests.
  std::vector<DelayedCall> delayed_;
  uint64_t delayed_sequence_ = 0;
};

}  // namespace loom::ui
