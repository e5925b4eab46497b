#include "runtime/kernel/kernel_state.h"

#include <algorithm>

#include "runtime/kernel/xnotify.h"
#include "runtime/memory/memory.h"

namespace loom::kernel {

std::atomic<KernelState*> KernelState::current_{nullptr};

KernelState::KernelState(memory::Memory* memory)
    : memory_(memory), terminated_event_(XEvent::Create(true, false)) {}

KernelState::~KernelState() {
  KernelState* self = this;
  current_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

uint8_t* KernelState::memory_base() const { return memory_ ? memory_->base() : nullptr; }

void KernelState::TerminateTitle() {
  terminated_.store(true, std::memory_order_release);
  terminated_event_->Set();
}

void KernelState::BroadcastNotification(uint32_t id, uint32_t param) {
  std::lock_guard guard(listeners_lock_);
  for (NotifyListener* listener : listeners_) {
    if (listener->Hears(id)) listener->Post(id, param);
  }
}

void KernelState::AddNotifyListener(NotifyListener* listener) {
  std::lock_guard guard(listeners_lock_);
  listeners_.push_back(listener);
}

void KernelState::RemoveNotifyListener(NotifyListener* listener) {
  std::lock_guard guard(listeners_lock_);
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

}  // namespace loom::kernel
