// runtime/kernel/ref_counted.h: the reference count of the console's handles that are not
// waitable (enumerators, sessions, notification listeners). An object_ref holds one reference and
// CloseHandle drops it; work a service still runs for the handle holds its own.
#pragma once

#include <atomic>
#include <cstdint>

namespace loom::kernel {

class RefCounted {
 public:
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

  void Retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  void Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;

 private:
  std::atomic<int32_t> refs_{1};
};

}  // namespace loom::kernel
