// runtime/gpu/device_state.h: the whole state of the device as the game set it.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/gpu/d3d_constants.h"
#include "runtime/gpu/d3d_resources.h"

namespace loom::gpu {

enum class RS : uint8_t {
#define LOOM_RS(name, init) k##name,
#include "runtime/gpu/render_states.inc"
#undef LOOM_RS
  kCount
};
enum class SS : uint8_t {
#define LOOM_SS(name, init) k##name,
#include "runtime/gpu/sampler_states.inc"
#undef LOOM_SS
  kCount
};
constexpr size_t kRenderStateCount = static_cast<size_t>(RS::kCount);
constexpr size_t kSamplerStateCount = static_cast<size_t>(SS::kCount);

const char* RenderStateName(RS state);
const char* SamplerStateName(SS state);

struct Viewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;
};

struct ScissorRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

using SamplerStates = std::array<uint32_t, kSamplerStateCount>;
using ConstantBank = std::array<float, kConstantRegisterCount * 4>;

struct DeviceState {
  DeviceState();

  std::array<uint32_t, kRenderStateCount> renderStates{};
  // Blend control of render target 0. `blendWordGoverns` is set by SetBlendState and
  // cleared by AlphaBlendEnable: see EffectiveBlendWord.
  uint32_t blendWord = kBlendWordOpaque;
  bool blendWordGoverns = true;

  std::array<D3DBaseTexture*, kSamplerCount> textures{};
  std::array<SamplerStates, kSamplerCount> samplers{};
  ConstantBank vertexConstants{};
  ConstantBank pixelConstants{};

  std::array<D3DSurface*, 4> renderTargets{};
  D3DSurface* depthStencil = nullptr;
  D3DVertexDeclaration* declaration = nullptr;
  D3DVertexShader* vertexShader = nullptr;
  D3DPixelShader* pixelShader = nullptr;
  D3DVertexBuffer* streamSource = nullptr;
  uint32_t streamOffset = 0;
  uint32_t streamStride = 0;
  D3DIndexBuffer* indices = nullptr;
  Viewport viewport;
  ScissorRect scissor;
  uint32_t vertexGprs = 64;
  uint32_t pixelGprs = 64;

  uint32_t RenderState(RS state) const { return renderStates[static_cast<size_t>(state)]; }
  uint32_t SamplerState(uint32_t sampler, SS state) const {
    return samplers[sampler][static_cast<size_t>(state)];
  }
};

// The blend that draws use. A word set with SetBlendState is in force whatever the legacy
// AlphaBlendEnable switch said before it; setting AlphaBlendEnable afterwards hands control
// back to the switch: on, the word (whose fields SrcBlend, DestBlend and BlendOp write for
// colour and alpha alike); off, opaque.
uint32_t EffectiveBlendWord(const DeviceState& state);

}  // namespace loom::gpu
