// game/online/user_names.h: the names of the console's signed-in users.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

// The UTF-16 name of signed-in user 0 to 3; empty for a user who is not signed in.
std::u16string_view SignedInUserName(uint32_t user);

}  // namespace game
