/*
 * Holds the table of shader slots and the two operations on a slot: filling it with objects made
 * on the display's device, and making those objects current for a draw.
 */
#include "game/render/shader_slots.h"

#include "game/foundation/display_targets.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

std::array<ShaderSlot, kShaderSlotCount> g_shaderSlots;

}  // namespace

std::array<ShaderSlot, kShaderSlotCount>& ShaderSlots() { return g_shaderSlots; }

int32_t CreateShaderSlot(ShaderSlot* slot, const loom::gpu::D3DVertexElement* elements,
                         const void* vertexMicrocode, const void* pixelMicrocode, uint32_t stride) {
  namespace gpu = loom::gpu;
  gpu::D3DDevice* device = Display().device;
  if (elements != nullptr) {
    // The result is stored before it is tested, so a refusal leaves null in this field and the
    // later steps are not reached.
    slot->declaration = gpu::D3DDevice_CreateVertexDeclaration(device, elements);
    if (slot->declaration == nullptr) return 0;
  }
  if (vertexMicrocode != nullptr) {
    slot->vertexShader = gpu::D3DDevice_CreateVertexShader(device, vertexMicrocode);
    if (slot->vertexShader == nullptr) return 0;
  }
  if (pixelMicrocode != nullptr) {
    slot->pixelShader = gpu::D3DDevice_CreatePixelShader(device, pixelMicrocode);
    if (slot->pixelShader == nullptr) return 0;
  }
  const uint32_t strides[1] = {stride};
  // A null input skips its step and leaves the field as it was, so the link uses whatever the slot
  // already held there.
  gpu::D3DVertexShader_Bind(slot->vertexShader, 0, slot->declaration, strides, slot->pixelShader);
  return 1;
}

void BindShaderSlot(const ShaderSlot* slot) {
  namespace gpu = loom::gpu;
  gpu::D3DDevice* device = Display().device;
  gpu::D3DDevice_SetVertexDeclaration(device, slot->declaration);
  gpu::D3DDevice_SetVertexShader(device, slot->vertexShader);
  gpu::D3DDevice_SetPixelShader(device, slot->pixelShader);
}

}  // namespace game
