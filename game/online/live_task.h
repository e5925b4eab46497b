// game/online/live_task.h: the completion block of one asynchronous online request and the
// owner protocol every Live object follows: start with the block, poll it once per frame until
// it leaves 997, take the outcome, clear it for the next request. Nothing waits, uses an event
// or retries.
#pragma once

#include <cstdint>

#include "runtime/system/overlapped.h"

namespace game {

class LiveTask {
 public:
  LiveTask() = default;
  // A request still pending is cancelled first: the service would otherwise complete a block
  // that no longer exists.
  ~LiveTask();
  LiveTask(const LiveTask&) = delete;
  LiveTask& operator=(const LiveTask&) = delete;

  loom::system::XOverlapped* Overlapped() { return &overlapped_; }
  // True unless a request is running; a task never started, or reset, is complete.
  bool IsComplete() const;
  // 996 while running, else the request's extended error (0 none).
  uint32_t GetExtendedError() const;
  // True, and the request's result word, when it completed with 0; else false and 0.
  bool GetResult(uint32_t* result);
  // Cancels a running request (only then), then clears the whole block.
  void CancelAndReset();

 private:
  loom::system::XOverlapped overlapped_;
};

}  // namespace game
