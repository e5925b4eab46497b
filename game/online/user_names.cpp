#include "game/online/user_names.h"

#include "game/foundation/not_built_yet.h"

namespace game {

std::u16string_view SignedInUserName(uint32_t) {
  NotBuiltYet("online", "SignedInUserName");
  return {};
}

}  // namespace game
