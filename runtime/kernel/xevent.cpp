/*
 * Keeps an event as one flag under the dispatcher lock shared by all objects; setting it serves
 * the waiters at once, and OnWaitSatisfied clears it for an auto-reset event as a wait takes the
 * signal.
 */
#include "runtime/kernel/xevent.h"

namespace loom::kernel {

object_ref<XEvent> XEvent::Create(bool manual_reset, bool initial_state) {
  return object_ref<XEvent>(new XEvent(manual_reset, initial_state));
}

XEvent::XEvent(bool manual_reset, bool initial_state)
    : XObject(Type::kEvent), manual_reset_(manual_reset) {
  signalled_ = initial_state;
}

void XEvent::OnWaitSatisfied() {
  if (!manual_reset_) {
    signalled_ = false;
  }
}

bool XEvent::Set() {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  const bool previous = signalled_;
  SignalLocked();
  return previous;
}

bool XEvent::Reset() {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  const bool previous = signalled_;
  signalled_ = false;
  return previous;
}

bool XEvent::Pulse() {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  const bool previous = signalled_;
  SignalLocked();
  // SignalLocked has already marked the released waiters as satisfied, so clearing the flag takes
  // nothing from them.
  signalled_ = false;
  return previous;
}

bool XEvent::IsSignalled() const {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  return signalled_;
}

}  // namespace loom::kernel
