#include "runtime/system/saves_in_flight.h"

#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"

namespace loom::system {

void SavesInFlight::Begin() {
  std::lock_guard lock(mutex_);
  ++count_;
}

void SavesInFlight::End() {
  std::lock_guard lock(mutex_);
  if (count_ > 0) --count_;
  changed_.notify_all();
}

uint32_t SavesInFlight::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

bool SavesInFlight::WaitForNone(std::string_view reason, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  if (count_ == 0) return true;
  LOOM_LOG_INFO("core", "{}: waiting for {} save(s) in flight", reason, count_);
  const auto start = std::chrono::steady_clock::now();
  if (!changed_.wait_for(lock, limit, [&] { return count_ == 0; })) {
    LOOM_LOG_WARN("core", "{}: gave up after {} ms with {} save(s) still in flight", reason,
                  limit.count(), count_);
    return false;
  }
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  LOOM_LOG_INFO("core", "{}: saves finished after {} ms", reason, waited.count());
  return true;
}

SaveInFlightScope::SaveInFlightScope() {
  kernel::KernelState* kernel = kernel::KernelState::current();
  saves_ = kernel != nullptr ? kernel->services().saves_in_flight : nullptr;
  if (saves_ != nullptr) saves_->Begin();
}

SaveInFlightScope::~SaveInFlightScope() {
  if (saves_ != nullptr) saves_->End();
}

}  // namespace loom::system
