// game/shaders/container_encoder.h: writes one stage of a slot table as a compiled shader
// container: the header part in the console layout (sorted constant entries, shared type
// records, 0xAB padding, target and creator strings, literal block, program descriptor), then
// the microcode part: a zero literal area when there is a literal block, the record naming the
// stage's host program, zeros to the table's length.
#pragma once

#include <cstdint>
#include <span>

#include "game/shaders/slot_tables.h"
#include "runtime/gpu/shader_container.h"

namespace game::shaders {

// Bytes the container of `stage` takes (header part + microcode part).
uint32_t ContainerSize(const StageTable& stage);

// Writes the container into `out`, which must hold ContainerSize bytes. Fails (returns false,
// writes nothing usable) when the table's content does not fill its header part exactly or
// the microcode part cannot hold the program record.
bool EncodeContainer(const StageTable& stage, loom::gpu::ShaderStage which,
                     std::span<uint8_t> out);

}  // namespace game::shaders
