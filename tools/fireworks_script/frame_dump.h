// tools/fireworks_script/frame_dump.h: the tool's --dump: one frame of a scripted chart drawn by
// the game's particle drawer on the GL back end, headless, and written as a PNG.
#pragma once

#include <filesystem>

#include "runtime/filesystem/device_table.h"

// Writes what the drawer draws of the particles the game's particle system (Game().particleSystem)
// has published, at sparkle time `time`, over black, to `picture`. The drawer's two textures
// come from the data folder's files through `devices`. Exits as the tool does: 0, 1 when no
// GL 4.5 context can be made or the picture cannot be written.
int DumpPublishedParticles(float time, const loom::filesystem::DeviceTable& devices,
                           const std::filesystem::path& picture);
