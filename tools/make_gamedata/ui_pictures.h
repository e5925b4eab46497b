// tools/make_gamedata/ui_pictures.h: the UI bundle's small drawn pictures (button faces, glows,
// the meter's pieces, panels), the shells' prompt sheet and the credits text, so that every
// texture number a screen script names draws something recognisable.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/common/render_data.h"

namespace tools {

// Every UI texture but opaque white (0) and the font atlas (2), under the module's names.
std::vector<BundleResource> UIPictures();

// Where the button faces sit in UI_BUTTON (u, v, size): A, B, X and Y in a 2 x 2 grid.
inline constexpr float kButtonFaceSize = 0.5f;

// The shells' prompt sheet: four columns (the lanes) by eight rows of square cells. Rows 3 and
// 4 hold the lanes' D-pad arrows, rows 5 and 6 their face buttons (the second player's row
// first); the other rows and everything outside a prompt's round face are clear.
inline constexpr uint32_t kPromptCellSide = 32;
inline constexpr uint32_t kPromptSheetWidth = 4 * kPromptCellSide;
inline constexpr uint32_t kPromptSheetHeight = 8 * kPromptCellSide;
std::vector<uint8_t> PromptSheet();

// The tagged credits file: headings, names, plain lines and one line with an unknown tag.
std::vector<uint8_t> CreditsFileBytes();

}  // namespace tools
