// game/shaders/shader_set.h: the shader set. CreateShaderSet fills the 27 slots of
// g_shaderSlots (game/render/shader_slots.h) once at start-up from the slot tables; from then
// on the table is only read. Needs the device (Display().device) to exist.
#pragma once

namespace game {

// Registers the set's host programs with the device, then creates every slot in ascending
// order (7 is skipped). A slot the device refuses keeps the handles it got and is logged.
void CreateShaderSet();

}  // namespace game
