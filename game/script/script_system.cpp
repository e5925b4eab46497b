#include "game/script/script_system.h"

namespace game {

ScriptSystem& Scripts() {
  static ScriptSystem system;
  return system;
}

}  // namespace game
