// game/script/script_message.h: one queued script message: a name of at most 31 characters,
// the pad it came from and a value, as the screen script's Message(name, pad, data) sees them.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace game {

struct ScriptMessage {
  static constexpr size_t kNameCapacity = 32;  // the terminator included

  std::array<char, kNameCapacity> name{};
  float pad = 0.0f;
  float data = 0.0f;

  std::string_view Name() const {
    const std::string_view all(name.data(), name.size());
    return all.substr(0, all.find('\0'));
  }
};
static_assert(sizeof(ScriptMessage) == 40);

}  // namespace game
