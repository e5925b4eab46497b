// game/script/script_message.h: the message the screen manager queues for the screen script and
// hands to every element of the active layer first.
#pragma once

#include <array>
#include <string_view>

namespace game {

struct ScriptMessage {
  std::array<char, 32> name{};  // NUL-terminated, at most 31 characters ("BUTTON_NEXT")
  float pad = 0.0f;             // pad number 0..3 of an input message, 0 otherwise
  float data = 0.0f;

  std::string_view Name() const {
    const std::string_view all(name.data(), name.size());
    return all.substr(0, all.find('\0'));
  }
};
static_assert(sizeof(ScriptMessage) == 40);

}  // namespace game
