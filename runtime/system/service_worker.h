// runtime/system/service_worker.h: the thread that completes the console services' accepted
// requests. The runtime owns one; services hand it a request with the caller's completion block
// and the work to do, and it runs the requests one after another, in the order they were
// accepted, on its own thread, so a completion never depends on the caller or the frame loop.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "runtime/system/overlapped.h"

namespace loom::system {

// What a request's work produced: the status its block completes with, the result word, and the
// extended error (the status itself unless the work says otherwise).
struct Completion {
  uint32_t status = kErrorSuccess;
  uint32_t result = 0;
};

class ServiceWorker {
 public:
  using Work = std::function<Completion()>;

  ServiceWorker();
  // Drops the queued requests (kErrorCancelled), waits for a running one, ends the thread.
  ~ServiceWorker();
  ServiceWorker(const ServiceWorker&) = delete;
  ServiceWorker& operator=(const ServiceWorker&) = delete;

  // Marks the block pending and queues the work. Returns kErrorIoPending, the answer of a service
  // call whose block will complete later.
  uint32_t Submit(XOverlapped* overlapped, Work work);

  // XCancelOverlapped for a block this worker holds. Returns once the request can no longer
  // touch the block: dropped when still queued, waited for when running.
  void Cancel(XOverlapped* overlapped);
  // Returns once the block's request is neither queued nor running here.
  void WaitForCompletion(const XOverlapped* overlapped);

 private:
  struct Request {
    XOverlapped* overlapped;
    Work work;
  };

  void Run();
  bool HoldsLocked(const XOverlapped* overlapped) const;
  // Under mutex_: writes the block (result and extended error, then the status), then sets its
  // event. Nothing touches the block after its status is stored, so its owner may free it as
  // soon as it sees the status.
  static void CompleteLocked(XOverlapped* overlapped, const Completion& completion);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Request> queue_;
  XOverlapped* running_ = nullptr;
  bool stopping_ = false;
  std::thread thread_;
};

// The answer of a service call: with a block, the work goes to the current title's worker and
// the call answers kErrorIoPending (every answer then reaches the caller through the block; with
// no worker installed the block is completed at once); without one, the work runs now and its
// status is the answer.
uint32_t AnswerThroughBlock(XOverlapped* overlapped, ServiceWorker::Work work);
uint32_t AnswerThroughBlock(XOverlapped* overlapped, uint32_t status);

}  // namespace loom::system
