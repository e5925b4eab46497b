/*
 * Wraps one completion block whose status word alone tells whether a request is running; results
 * are read without waiting, and cancelling goes through Online().
 */
#include "game/online/live_task.h"

#include "game/online/online_calls.h"

namespace game {

using loom::system::kErrorIoPending;

LiveTask::~LiveTask() {
  if (!IsComplete()) Online().XCancelOverlapped(&overlapped_);
}

bool LiveTask::IsComplete() const {
  return overlapped_.status.load(std::memory_order_acquire) != kErrorIoPending;
}

uint32_t LiveTask::GetExtendedError() const {
  return loom::system::XGetOverlappedExtendedError(&overlapped_);
}

bool LiveTask::GetResult(uint32_t* result) {
  uint32_t value = 0;
  if (loom::system::XGetOverlappedResult(&overlapped_, &value, false) == 0) {
    *result = value;
    return true;
  }
  *result = 0;
  return false;
}

void LiveTask::CancelAndReset() {
  // The running test has to come before the status is zeroed, because a status of 0 makes
  // IsComplete report true and the request would not be cancelled.
  if (!IsComplete()) Online().XCancelOverlapped(&overlapped_);
  overlapped_.status.store(0, std::memory_order_relaxed);
  overlapped_.result = 0;
  overlapped_.extended_error = 0;
  overlapped_.event = nullptr;
  overlapped_.worker.store(nullptr, std::memory_order_relaxed);
}

}  // namespace game
