#include "game/script/ui_lock.h"

#include "game/ui/string_table.h"

namespace game {

// One lock for the UI: the string table's section, which the frame and the table's users share.
loom::kernel::CriticalSection& UILock() { return UICriticalSection(); }

}  // namespace game
