/*
 * Turns every slot table into a shader slot. The host programs are registered with the device
 * first; then each table's stages are encoded into one scratch area and handed over for creation.
 * A table with both stages goes through CreateShaderSlot, one without a pixel stage through
 * CreateVertexOnlySlot. A failed slot is logged and the loop moves on to the next.
 */
#include "game/shaders/shader_set.h"

#include <array>

#include "game/foundation/display_targets.h"
#include "game/render/shader_slots.h"
#include "game/shaders/container_encoder.h"
#include "game/shaders/shader_programs.h"
#include "game/shaders/slot_tables.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using shaders::SlotTable;

// One area serves every slot in turn: the creates copy what they keep.
constexpr size_t kScratchSize = 4096;

// The vertex-only slots are created by hand: a null declaration skips the shader, a null
// shader skips the link.
bool CreateVertexOnlySlot(ShaderSlot& slot, const SlotTable& table, const void* vertexCode) {
  gpu::D3DDevice* device = Display().device;
  // Only the pointer is passed, without a count, so the end element is what marks where the layout
  // stops.
  slot.declaration = gpu::D3DDevice_CreateVertexDeclaration(device, table.elements.data());
  if (slot.declaration == nullptr) return false;
  slot.vertexShader = gpu::D3DDevice_CreateVertexShader(device, vertexCode);
  // The declaration made above stays in the slot on this path.
  if (slot.vertexShader == nullptr) return false;
  const uint32_t strides[1] = {table.stride};
  gpu::D3DVertexShader_Bind(slot.vertexShader, 0, slot.declaration, strides, slot.pixelShader);
  return true;
}

}  // namespace

void CreateShaderSet() {
  gpu::D3DDevice* device = Display().device;
  if (device != nullptr) {
    shaders::AddShaderSetPrograms(device->programs());
  }
  alignas(16) static std::array<uint8_t, kScratchSize> scratch;
  for (const SlotTable& table : shaders::SlotTables()) {
    ShaderSlot& slot = ShaderSlots()[table.slot];
    const uint32_t vertexSize = shaders::ContainerSize(*table.vertex);
    const std::span<uint8_t> vertexCode(scratch.data(), vertexSize);
    bool encoded = shaders::EncodeContainer(*table.vertex, gpu::ShaderStage::kVertex, vertexCode);
    const void* pixelCode = nullptr;
    if (table.pixel != nullptr) {
      // The pixel container follows the vertex one at the next multiple of 16, which keeps the
      // alignment of the scratch area: a vertex size of 740 puts it at 752.
      const std::span<uint8_t> area = std::span(scratch).subspan((vertexSize + 15) & ~15u);
      // A failed vertex stage short-circuits this call, so one flag covers both stages.
      encoded = encoded && shaders::EncodeContainer(*table.pixel, gpu::ShaderStage::kPixel, area);
      pixelCode = area.data();
    }
    bool made = false;
    if (!encoded) {
      LOOM_LOG_ERROR("render", "shader slot {}: its table does not make a container", table.slot);
    } else if (table.pixel != nullptr) {
      made = CreateShaderSlot(&slot, table.elements.data(), vertexCode.data(), pixelCode,
                              table.stride) != 0;
    } else {
      made = CreateVertexOnlySlot(slot, table, vertexCode.data());
    }
    if (!made) {
      LOOM_LOG_WARN("render", "shader slot {} was not created", table.slot);
    }
  }
}

}  // namespace game
