/*
 * Ties a title's end and its notifications to the kernel state that owns them. Listeners are held
 * as plain pointers, and each points back at its kernel state, so whichever side goes first must
 * cut the link. Where both locks are needed, the registry lock is taken before listeners_lock_,
 * which rules out a deadlock between adding and removing.
 */
#include "runtime/kernel/kernel_state.h"

#include <algorithm>
#include <mutex>

#include "runtime/kernel/xnotify.h"
#include "runtime/memory/memory.h"

namespace loom::kernel {

std::atomic<KernelState*> KernelState::current_{nullptr};

namespace {
// Orders a listener's removal against the end of its kernel state, whichever goes first. Never
// destroyed: listeners held by static game objects go at exit, after other statics.
std::mutex& ListenerRegistryLock() {
  static std::mutex* const lock = new std::mutex;
  return *lock;
}
}  // namespace

KernelState::KernelState(memory::Memory* memory)
    : memory_(memory), terminated_event_(XEvent::Create(true, false)) {}

KernelState::~KernelState() {
  KernelState* self = this;
  // Clears the pointer only if it still names this instance, so a state installed later stays
  // current.
  current_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  std::lock_guard guard(ListenerRegistryLock());
  for (NotifyListener* listener : listeners_) listener->kernel_ = nullptr;
}

uint8_t* KernelState::memory_base() const { return memory_ ? memory_->base() : nullptr; }

void KernelState::TerminateTitle() {
  // The flag goes first, so a thread woken by the event already finds is_title_terminated() true.
  terminated_.store(true, std::memory_order_release);
  terminated_event_->Set();
}

void KernelState::BroadcastNotification(uint32_t id, uint32_t param) {
  // Held across the Post calls, so a listener cannot be unregistered while it is being posted to.
  std::lock_guard guard(listeners_lock_);
  for (NotifyListener* listener : listeners_) {
    if (listener->Hears(id)) listener->Post(id, param);
  }
}

void KernelState::AddNotifyListener(NotifyListener* listener) {
  std::lock_guard registry(ListenerRegistryLock());
  std::lock_guard guard(listeners_lock_);
  listeners_.push_back(listener);
}

void KernelState::RemoveNotifyListener(NotifyListener* listener) {
  std::lock_guard registry(ListenerRegistryLock());
  // Read under the registry lock, because the destructor sets it to null under the same lock; null
  // means that the kernel state has already gone.
  KernelState* kernel = listener->kernel_;
  if (kernel == nullptr) return;
  std::lock_guard guard(kernel->listeners_lock_);
  auto& list = kernel->listeners_;
  list.erase(std::remove(list.begin(), list.end(), listener), list.end());
  listener->kernel_ = nullptr;
}

}  // namespace loom::kernel
