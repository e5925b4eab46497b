// game/script/script_message.h: one queued script message: a name of at most 31 characters,
// the pad it came from and a value, as the screen script's Message(name, pad, data) sees them.
#pragma once

#include <array>
#include <cstddef>

namespace game {

struct ScriptMessage {
  static constexpr size_t kNameCapacity = 32;  // the terminator included

  std::array<char, kNameCapacity> name{};
  float pad = 0.0f;
  float data = 0.0f;
};
static_assert(sizeof(ScriptMessage) == 40);

}  // namespace game
