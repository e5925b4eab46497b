// project/src/title_font.h: the title font is a font of the operating system (Segoe UI Bold on
// Windows; on other systems the font the system's font configuration gives for that name). The
// port goes without it when none is found.
#pragma once

#include <filesystem>

namespace fwk {

// The font file, or an empty path when there is none.
std::filesystem::path FindTitleFontFile();

// The file of the interface's own face (the game's texts are drawn in DejaVu Sans), for what the
// port writes over the game in its place; on Windows, where the system may not have it, Segoe UI
// stands in. Empty when there is none.
std::filesystem::path FindInterfaceFontFile();

}  // namespace fwk
