// Console events. An auto-reset event hands one signal to exactly one waiter; a manual-reset
// event releases every waiter and stays signalled until reset.
#pragma once

#include "runtime/kernel/xobject.h"

namespace loom::kernel {

class XEvent final : public XObject {
 public:
  static object_ref<XEvent> Create(bool manual_reset, bool initial_state);

  bool manual_reset() const { return manual_reset_; }

  // Each returns the state the event had before the call.
  bool Set();
  bool Reset();
  // Releases the waiters the event would release if set now (all of them, or one for an
  // auto-reset event), then leaves it not signalled whether or not anyone was waiting.
  bool Pulse();

  // The state at this moment (a snapshot; another thread may change it at once).
  bool IsSignalled() const;

 private:
  XEvent(bool manual_reset, bool initial_state);
  void OnWaitSatisfied() override;

  const bool manual_reset_;
};

}  // namespace loom::kernel
