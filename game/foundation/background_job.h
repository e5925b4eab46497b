// game/foundation/background_job.h: one function run on a thread of its own, whose end the
// main thread learns by polling. The game keeps one record (in the game object) for the work
// that would stall the frame loop: the start-up job, the content enumeration, profile loads and
// saves. One job at a time: a new one starts only after the previous one was polled to idle.
#pragma once

#include <atomic>
#include <cstdint>

#include "runtime/kernel/critical_section.h"
#include "runtime/kernel/xthread.h"

namespace game {

class BackgroundJob {
 public:
  enum State : int32_t { kIdle = 0, kRunning = 1, kFinished = 2 };

  // Runs the game function at console address `function` with `argument` on a new thread
  // bound to `hardwareThread`. False when a job runs or has not been polled yet (nothing
  // changes), or when the thread cannot be made, bound or given its priority: the record then
  // goes back to idle and any thread made for it is released, so later starts are not refused.
  bool Start(uint32_t function, uint32_t argument);
  // False while the job runs; otherwise closes the finished thread, returns the record to idle
  // and gives true. The job function's result is the thread's exit code, not passed on.
  bool Poll();

  // Read without the lock by the frame loop; a job's results are complete before it reads 2.
  State state() const { return state_.load(std::memory_order_acquire); }
  loom::kernel::XThread* thread() const { return thread_.get(); }
  uint32_t function() const { return function_; }
  uint32_t argument() const { return argument_; }

  // As the game sets its record up: a 64 KiB stack on hardware thread 0 at priority 0.
  uint32_t stackSize = 65536;
  uint32_t hardwareThread = 0;
  int32_t priority = 0;
  loom::kernel::CriticalSection lock;  // around the state changes of the thread and Poll

 private:
  uint32_t ThreadProc();
  void SetState(State state);

  loom::kernel::object_ref<loom::kernel::XThread> thread_;
  std::atomic<State> state_{kIdle};
  uint32_t function_ = 0;
  uint32_t argument_ = 0;
};

}  // namespace game
