// tools/make_gamedata/ui_pictures.h: the UI bundle's small drawn pictures (button faces, glows,
// the meter's pieces, panels) and the credits text, so that every texture number a screen script
// names draws something recognisable.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/common/render_data.h"

namespace tools {

// Every UI texture but opaque white (0) and the font atlas (2), under the module's names.
std::vector<BundleResource> UIPictures();

// Where the button faces sit in UI_BUTTON (u, v, size): A, B, X and Y in a 2 x 2 grid.
inline constexpr float kButtonFaceSize = 0.5f;

// The tagged credits file: headings, names, plain lines and one line with an unknown tag.
std::vector<uint8_t> CreditsFileBytes();

}  // namespace tools
