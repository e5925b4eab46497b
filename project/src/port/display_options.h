// project/src/port/display_options.h: the display settings as the graphics page shows and changes
// them, read from and written to the runtime's flags.
#pragma once

#include <cstdint>

namespace fwk {

// 1 when the runtime's flag reads "1" or "true".
bool GetFullscreen();
bool GetVsync();
bool GetShowFps();
// 0..3 for a window of 720, 1080, 1440 or 2160 lines; 1 for any other height.
uint32_t GetResolutionIndex();

void SetPcFullscreen(bool fullscreen);
void SetResolutionOption(uint32_t width, uint32_t height);
void SetVsync(bool vsync);
void SetShowFps(bool show);
// Row 4..8 of the PC option table, a choice below its count.
void SetPcGraphicsOption(uint32_t row, uint32_t choice);
void RestoreDisplayDefaults();

}  // namespace fwk
