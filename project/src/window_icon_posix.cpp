#include "project/src/window_icon.h"

// Made by make_icon at build time.
extern const uint8_t kFwkWindowIconData[];
extern const size_t kFwkWindowIconSize;

namespace fwk {

std::span<const uint8_t> WindowIcon() { return {kFwkWindowIconData, kFwkWindowIconSize}; }

}  // namespace fwk
