/*
 * Keeps the random state per thread and a locked list of exit routines.
 */
#include "runtime/kernel/crt.h"

#include "runtime/kernel/kernel_state.h"

namespace loom::kernel::crt {
namespace {

thread_local uint32_t t_randSeed = 1;

}  // namespace

int rand() {
  // Unsigned arithmetic wraps modulo 2^32, as the generator needs: from seed 1 the state becomes
  // 2745024 and the result is 41.
  t_randSeed = t_randSeed * 214013u + 2531011u;
  return static_cast<int>((t_randSeed >> 16) & 0x7FFFu);
}

void srand(uint32_t seed) { t_randSeed = seed; }

void AtExitTable::Register(AtExitRoutine routine) {
  std::lock_guard<std::mutex> guard(lock_);
  entries_.push_back(routine);
}

std::vector<AtExitRoutine> AtExitTable::entries() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Returns a copy, so callers can walk it without the lock.
  return entries_;
}

int atexit(AtExitRoutine routine) {
  kernel::KernelState* kernel = kernel::KernelState::current();
  if (!kernel || !routine) {
    return -1;
  }
  kernel->atexit_table().Register(routine);
  return 0;
}

}  // namespace loom::kernel::crt
