// game/script/ui_lock.h: the UI lock, held around the screen and popup updates and the element
// rendering, and by any other thread that rebuilds the string table or touches the script
// state. UILockGuard releases it on every path.
#pragma once

#include "runtime/kernel/critical_section.h"

namespace game {

loom::kernel::CriticalSection& UILock();

class UILockGuard {
 public:
  UILockGuard() { UILock().Enter(); }
  ~UILockGuard() { UILock().Leave(); }
  UILockGuard(const UILockGuard&) = delete;
  UILockGuard& operator=(const UILockGuard&) = delete;
};

}  // namespace game
