/*
 * Carries work from any thread to the UI thread and keeps the UI thread's own timed calls. Posted
 * functions enter a queue under `pending_mutex_` and run in batches in
 * ExecutePendingFunctionsFromUIThread; a blocking caller waits on a completion shared with its
 * queue entry. Delayed calls sit in a separate sorted list without a lock, so only the UI thread
 * may touch it. Once the queue is closed, further posts are refused.
 */
#include "runtime/ui/windowed_app_context.h"

#include <algorithm>
#include <utility>

namespace loom::ui {

// Links a waiting caller to its queued call. `finished` ends the wait, while `ran` tells whether
// the function completed or was dropped or threw.
struct CallCompletion {
  std::mutex mutex;
  std::condition_variable cv;
  bool finished = false;
  bool ran = false;

  void Finish(bool did_run) {
    {
      std::lock_guard lock(mutex);
      finished = true;
      ran = did_run;
    }
    cv.notify_all();
  }
};

WindowedAppContext::WindowedAppContext() : ui_thread_id_(std::this_thread::get_id()) {}

WindowedAppContext::~WindowedAppContext() { ClosePendingFunctions(); }

bool WindowedAppContext::Enqueue(PendingCall call) {
  {
    std::lock_guard lock(pending_mutex_);
    if (pending_closed_) {
      return false;
    }
    pending_.push_back(std::move(call));
  }
  if (!notification_pending_.exchange(true, std::memory_order_acq_rel)) {
    NotifyUILoopOfPendingFunctions();
  }
  return true;
}

bool WindowedAppContext::CallInUIThreadDeferred(std::function<void()> fn) {
  if (!fn) {
    return false;
  }
  return Enqueue(PendingCall{std::move(fn), nullptr});
}

bool WindowedAppContext::CallInUIThread(std::function<void()> fn) {
  if (!fn) {
    return false;
  }
  // Queueing from the UI thread would deadlock: it would wait for a call that only it can run.
  if (IsInUIThread()) {
    fn();
    return true;
  }
  auto completion = std::make_shared<CallCompletion>();
  if (!Enqueue(PendingCall{std::move(fn), completion})) {
    return false;
  }
  std::unique_lock lock(completion->mutex);
  completion->cv.wait(lock, [&] { return completion->finished; });
  return completion->ran;
}

// A normal turn runs one batch, so functions posted meanwhile wait for the next turn. A final one
// repeats until the queue is empty.
void WindowedAppContext::ExecutePendingFunctionsFromUIThread(bool is_final) {
  for (;;) {
    std::deque<PendingCall> batch;
    {
      std::lock_guard lock(pending_mutex_);
      if (pending_.empty()) {
        if (is_final) {
          // Set under the same lock that found the queue empty, so no post can slip in between and
          // be left behind.
          pending_closed_ = true;
        }
        return;
      }
      // Taking the whole queue lets the functions run without the lock, so they can post more
      // themselves.
      batch.swap(pending_);
    }
    while (!batch.empty()) {
      PendingCall call = std::move(batch.front());
      batch.pop_front();
      try {
        call.fn();
      } catch (...) {
        if (call.completion) {
          call.completion->Finish(false);
        }
        // What the batch still held goes back in front, so nothing posted is lost.
        std::lock_guard lock(pending_mutex_);
        pending_.insert(pending_.begin(), std::make_move_iterator(batch.begin()),
                        std::make_move_iterator(batch.end()));
        throw;
      }
      if (call.completion) {
        call.completion->Finish(true);
      }
    }
    if (!is_final) {
      return;
    }
  }
}

void WindowedAppContext::CallInUIThreadAfterFromUIThread(std::chrono::milliseconds delay,
                                                         std::function<void()> fn) {
  if (!fn) {
    return;
  }
  // The sequence number keeps calls with equal due times in the order they were made.
  DelayedCall call{std::chrono::steady_clock::now() + delay, delayed_sequence_++, std::move(fn)};
  auto later = [](const DelayedCall& a, const DelayedCall& b) {
    return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
  };
  delayed_.insert(std::upper_bound(delayed_.begin(), delayed_.end(), call, later), std::move(call));
}

void WindowedAppContext::RunDueDelayedFunctionsFromUIThread() {
  auto now = std::chrono::steady_clock::now();
  // Calls made by the calls that run now wait for the next turn, so a call that re-arms itself
  // with no delay cannot hold the loop.
  auto due_end = std::find_if(delayed_.begin(), delayed_.end(),
                              [&](const DelayedCall& call) { return call.due > now; });
  std::vector<DelayedCall> due(std::make_move_iterator(delayed_.begin()),
                               std::make_move_iterator(due_end));
  delayed_.erase(delayed_.begin(), due_end);
  for (DelayedCall& call : due) {
    call.fn();
  }
}

std::optional<std::chrono::steady_clock::duration>
WindowedAppContext::TimeUntilNextDelayedFunction() const {
  if (delayed_.empty()) {
    return std::nullopt;
  }
  auto remaining = delayed_.front().due - std::chrono::steady_clock::now();
  // An overdue call gives zero rather than a negative wait.
  return std::max(remaining, std::chrono::steady_clock::duration::zero());
}

void WindowedAppContext::QuitFromUIThread() {
  // Only the first call reaches the platform; repeats return here.
  if (has_quit_.exchange(true, std::memory_order_acq_rel)) {
    return;
  }
  PlatformQuitFromUIThread();
}

void WindowedAppContext::ClosePendingFunctions() {
  std::deque<PendingCall> dropped;
  {
    std::lock_guard lock(pending_mutex_);
    pending_closed_ = true;
    dropped.swap(pending_);
  }
  // Callers blocked in CallInUIThread are woken and get false; without this they would wait
  // forever.
  for (auto& call : dropped) {
    if (call.completion) {
      call.completion->Finish(false);
    }
  }
}

}  // namespace loom::ui
