// Waits for the kernel suites. kGuard only keeps a lost wake-up from hanging the suite; a
// correct wait returns long before it, so no result depends on time.
#pragma once

#include "runtime/kernel/xobject.h"

namespace loom::kernel::testing {

inline constexpr int64_t kGuard = -int64_t{30} * 10000000;  // 30 s, relative
inline constexpr int64_t kPoll = 0;

inline Status Poll(XObject& object) { return object.Wait(0, 0, false, &kPoll); }
inline Status WaitGuarded(XObject& object) { return object.Wait(0, 0, false, &kGuard); }

}  // namespace loom::kernel::testing
