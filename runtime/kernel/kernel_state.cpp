#include "runtime/kernel/kernel_state.h"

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

}  // namespace loom::kernel
