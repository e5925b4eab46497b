// game/ui/ui_host_programs.h: the host programs of the UI's two shader pairs, named by the shader
// files of the game data. Both map the 640 x 480 UI space to the frame with vertex constants 0
// and 1; pixel constant 3 tells which stages have no texture, which then read opaque white.
#pragma once

#include <cstdint>

namespace loom::gpu {
class HostProgramLibrary;
}

namespace game {

constexpr uint32_t kUIVertexProgram = 0x55490001u;
// vertex colour x stage-0 texel x stage-1 texel
constexpr uint32_t kUIMultiTexturePixelProgram = 0x55490002u;
// vertex colour x stage-0 texel x pixel constant 0
constexpr uint32_t kUIAlternatePixelProgram = 0x55490003u;

void AddUIHostPrograms(loom::gpu::HostProgramLibrary& library);

}  // namespace game
