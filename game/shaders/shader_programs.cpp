/*
 * Registers the whole shader set with a program library, one group after another.
 */
#include "game/shaders/shader_programs.h"

namespace game::shaders {

void AddShaderSetPrograms(loom::gpu::HostProgramLibrary& library) {
  AddScenePrograms(library);
  AddPostProcessPrograms(library);
  AddSpritePrograms(library);
}

}  // namespace game::shaders
