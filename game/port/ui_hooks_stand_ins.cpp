#include "game/foundation/not_built_yet.h"
#include "game/port/ui_hooks.h"

namespace game {

void RecordElementBounds(const UIElement& /*element*/, int32_t /*index*/, int32_t /*kind*/) {
  NotBuiltYet("port", "RecordElementBounds");
}

void RecordElementPosition(float /*width*/, float /*height*/, int32_t /*alignment*/) {
  NotBuiltYet("port", "RecordElementPosition");
}

bool TakePendingSelect(const UIElement& /*element*/) {
  NotBuiltYet("port", "TakePendingSelect");
  return false;
}

}  // namespace game
