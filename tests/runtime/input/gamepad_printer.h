// Readable gamepad readings in test failures.
#pragma once

#include <ostream>

#include "runtime/input/gamepad_state.h"

namespace loom::input {

// googletest finds this by argument-dependent lookup, so it must stay in GamepadState's namespace;
// int{} prints the byte-sized triggers as numbers, not characters.
inline void PrintTo(const GamepadState& s, std::ostream* out) {
  *out << "{buttons " << std::hex << s.buttons << std::dec << ", triggers " << int{s.left_trigger}
       << "/" << int{s.right_trigger} << ", left " << s.thumb_lx << "," << s.thumb_ly << ", right "
       << s.thumb_rx << "," << s.thumb_ry << "}";
}

}  // namespace loom::input
