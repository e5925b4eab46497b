#include "game/script/ui_lock.h"

namespace game {

loom::kernel::CriticalSection& UILock() {
  static loom::kernel::CriticalSection lock;
  return lock;
}

}  // namespace game
