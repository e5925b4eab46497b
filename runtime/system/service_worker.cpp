/*
 * Runs accepted requests one at a time on a dedicated thread and reports each outcome through the
 * caller's completion block. Submit queues under the mutex, Run pops the front request, executes
 * it unlocked, then completes the block under the mutex again. One condition variable serves both
 * the thread waiting for work and callers waiting for a block to be let go, hence notify_all
 * throughout. AnswerThroughBlock chooses between this thread and running the work on the spot.
 */
#include "runtime/system/service_worker.h"

#include <algorithm>
#include <utility>

#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xevent.h"

namespace loom::system {

// The thread may enter Run before this constructor returns, so thread_ must stay the last member
// declared: the mutex, condition variable and queue have to exist first.
ServiceWorker::ServiceWorker() : thread_([this] { Run(); }) {}

ServiceWorker::~ServiceWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (Request& request : queue_) CompleteLocked(request.overlapped, {kErrorCancelled, 0});
    queue_.clear();
    changed_.notify_all();
  }
  thread_.join();
}

uint32_t ServiceWorker::Submit(XOverlapped* overlapped, Work work) {
  std::lock_guard lock(mutex_);
  overlapped->result = 0;
  overlapped->extended_error = 0;
  overlapped->worker.store(this, std::memory_order_relaxed);
  overlapped->status.store(kErrorIoPending, std::memory_order_release);
  // Once stopping_ is set, Run may already have returned, so a queued request could stay pending
  // forever. The block is cancelled here instead, and the caller still gets kErrorIoPending.
  if (stopping_) {
    CompleteLocked(overlapped, {kErrorCancelled, 0});
  } else {
    queue_.push_back({overlapped, std::move(work)});
  }
  changed_.notify_all();
  return kErrorIoPending;
}

bool ServiceWorker::HoldsLocked(const XOverlapped* overlapped) const {
  return running_ == overlapped ||
         std::any_of(queue_.begin(), queue_.end(),
                     [&](const Request& request) { return request.overlapped == overlapped; });
}

void ServiceWorker::Cancel(XOverlapped* overlapped) {
  std::unique_lock lock(mutex_);
  const auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const Request& request) {
    return request.overlapped == overlapped;
  });
  if (queued != queue_.end()) {
    queue_.erase(queued);
    CompleteLocked(overlapped, {kErrorCancelled, 0});
    changed_.notify_all();
    return;
  }
  // Already running work isn't interrupted: its block gets the work's own status, not
  // kErrorCancelled. Calling this from inside that work would wait on itself. A block not held
  // here returns at once.
  changed_.wait(lock, [&] { return running_ != overlapped; });
}

void ServiceWorker::WaitForCompletion(const XOverlapped* overlapped) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !HoldsLocked(overlapped); });
}

void ServiceWorker::CompleteLocked(XOverlapped* overlapped, const Completion& completion) {
  // The owner may release its event as soon as it sees the status: keep it alive until set.
  const kernel::object_ref<kernel::XEvent> event = kernel::RetainObject(overlapped->event);
  overlapped->result = completion.result;
  overlapped->extended_error = completion.status;
  overlapped->status.store(completion.status, std::memory_order_release);
  if (event) event->Set();
}

void ServiceWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // An empty queue after the wait means stopping_ is set.
    if (queue_.empty()) return;
    Request request = std::move(queue_.front());
    queue_.pop_front();
    // Set before unlocking, so HoldsLocked has no gap in which a popped request looks finished.
    running_ = request.overlapped;
    lock.unlock();
    const Completion completion = request.work();
    request.work = nullptr;  // what the work captured goes before the block is released
    lock.lock();
    CompleteLocked(request.overlapped, completion);
    running_ = nullptr;
    changed_.notify_all();
  }
}

uint32_t AnswerThroughBlock(XOverlapped* overlapped, ServiceWorker::Work work) {
  kernel::KernelState* kernel = kernel::KernelState::current();
  ServiceWorker* worker = kernel != nullptr ? kernel->services().service_worker : nullptr;
  if (overlapped != nullptr && worker != nullptr)
    return worker->Submit(overlapped, std::move(work));
  const Completion completion = work();
  if (overlapped == nullptr) return completion.status;
  overlapped->result = completion.result;
  overlapped->extended_error = completion.status;
  overlapped->status.store(completion.status, std::memory_order_release);
  return kErrorIoPending;
}

// With status 5, a null block returns 5; otherwise the call returns kErrorIoPending and the block
// receives 5.
uint32_t AnswerThroughBlock(XOverlapped* overlapped, uint32_t status) {
  return AnswerThroughBlock(overlapped, [status] { return Completion{status, 0}; });
}

}  // namespace loom::system
