// project/src/window_icon.h: the window icon, an icon file of seven PNG images (16, 24, 32, 48,
// 64, 128 and 256 pixels square) that the build makes from the port's own picture and embeds in
// the executable.
#pragma once

#include <cstdint>
#include <span>

namespace fwk {

// The icon file's bytes; empty when the executable holds none.
std::span<const uint8_t> WindowIcon();

}  // namespace fwk
