/*
 * Reads and cancels asynchronous requests through their completion block. The status word decides
 * when the other fields may be read, and the worker recorded in the block does the waiting and
 * cancelling.
 */
#include "runtime/system/overlapped.h"

#include "runtime/system/service_worker.h"

namespace loom::system {

uint32_t XGetOverlappedResult(XOverlapped* overlapped, uint32_t* result, bool wait) {
  if (overlapped == nullptr) return kErrorInvalidParameter;
  // Acquire pairs with the worker's release store, so `result` is complete once the status is no
  // longer pending.
  uint32_t status = overlapped->status.load(std::memory_order_acquire);
  while (status == kErrorIoPending) {
    if (!wait) return kErrorIoIncomplete;
    // A block marked pending by hand, with no worker behind it, never completes.
    ServiceWorker* worker = overlapped->worker.load(std::memory_order_relaxed);
    if (worker == nullptr) return kErrorIoIncomplete;
    worker->WaitForCompletion(overlapped);
    // Read again after the wait, because the loop ends on the status itself, not on the wait
    // having returned.
    status = overlapped->status.load(std::memory_order_acquire);
  }
  if (result != nullptr) *result = overlapped->result;
  return status;
}

uint32_t XGetOverlappedExtendedError(const XOverlapped* overlapped) {
  if (overlapped == nullptr) return kErrorInvalidParameter;
  if (overlapped->status.load(std::memory_order_acquire) == kErrorIoPending) {
    return kErrorIoIncomplete;
  }
  return overlapped->extended_error;
}

uint32_t XCancelOverlapped(XOverlapped* overlapped) {
  if (overlapped == nullptr) return kErrorInvalidParameter;
  if (ServiceWorker* worker = overlapped->worker.load(std::memory_order_relaxed)) {
    worker->Cancel(overlapped);
  }
  return kErrorSuccess;
}

}  // namespace loom::system
