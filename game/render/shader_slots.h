// game/render/shader_slots.h: the 28 numbered shader slots every draw of the renderer, the
// fireworks and the UI selects from: {vertex declaration, vertex shader, pixel shader}.
#pragma once

#include <array>
#include <cstdint>

namespace loom::gpu {
struct D3DPixelShader;
struct D3DVertexDeclaration;
struct D3DVertexElement;
struct D3DVertexShader;
}  // namespace loom::gpu

namespace game {

enum ShaderSlotId : uint32_t {
  SHADER_SCENE = 0,
  SHADER_SCENE_SHADOWED = 1,
  SHADER_WATER = 2,
  SHADER_COPY = 3,
  SHADER_DOWNSAMPLE = 4,
  SHADER_GLOW = 5,
  SHADER_SPECULAR = 6,
  // 7 is never created.
  SHADER_NOISE = 8,
  SHADER_SKY = 9,
  SHADER_STARS = 10,
  SHADER_BLUR = 11,
  SHADER_COMPOSITE = 12,
  SHADER_COMPOSITE_SIMPLE = 13,
  SHADER_OUTLINE = 14,
  SHADER_POSITION_ONLY = 15,
  SHADER_SCENE_LIGHTS = 16,
  SHADER_IMAGE = 17,
  SHADER_LIT_SPRITES = 18,
  SHADER_SHADOW_CASTER = 19,
  SHADER_LIGHT_SPRITES = 20,
  SHADER_PARTICLE_SPARKLE = 21,
  SHADER_PARTICLE = 22,
  SHADER_OVERLAY_2D = 23,
  SHADER_DISTORT = 24,
  SHADER_HEIGHT_TO_NORMAL = 25,
  SHADER_UI_SPRITE = 26,
  SHADER_SOLID = 27,
};
constexpr uint32_t kShaderSlotCount = 28;

struct ShaderSlot {
  loom::gpu::D3DVertexDeclaration* declaration = nullptr;
  loom::gpu::D3DVertexShader* vertexShader = nullptr;
  loom::gpu::D3DPixelShader* pixelShader = nullptr;  // null for the vertex-only slots
};

// g_shaderSlots: three nulls per slot until the shader set creates them on the start-up job.
std::array<ShaderSlot, kShaderSlotCount>& ShaderSlots();

// Creates what is given (each input may be null) and links the shaders to the declaration's
// one-stream layout: 1, or 0 at the first object the device refuses, keeping what was made.
int32_t CreateShaderSlot(ShaderSlot* slot, const loom::gpu::D3DVertexElement* elements,
                         const void* vertexMicrocode, const void* pixelMicrocode, uint32_t stride);
// Makes all three objects current, nulls included: an uncreated slot clears them.
void BindShaderSlot(const ShaderSlot* slot);
inline void BindShaderSlot(ShaderSlotId id) { BindShaderSlot(&ShaderSlots()[id]); }

}  // namespace game
