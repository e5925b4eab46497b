// tools/fireworks_script/visualiser_mode.h: the tool's --visualiser run, after main has set up
// the data folder, the presets and the colours.
#pragma once

#include <filesystem>

// Exits as the tool does: 0, or 2 for music it cannot use.
int RunVisualiserMode(const std::filesystem::path& music, int frames, int workers);
