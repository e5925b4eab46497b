// game/render/display_setup.h: the resource wrappers every renderer file creates through, and
// the three blend presets of render target 0.
#pragma once

#include <cstdint>

namespace loom::gpu {
struct D3DBaseTexture;
struct D3DIndexBuffer;
struct D3DSurface;
struct D3DVertexBuffer;
}  // namespace loom::gpu

namespace game {

// The wrappers return what the device returns, unchecked.
loom::gpu::D3DSurface* MakeRenderTarget(uint32_t width, uint32_t height, uint32_t format,
                                        uint32_t multiSample, uint32_t edramBase);
loom::gpu::D3DBaseTexture* MakeTexture2D(uint32_t width, uint32_t height, uint32_t format);
loom::gpu::D3DBaseTexture* MakeVolumeTexture(uint32_t width, uint32_t height, uint32_t depth,
                                             uint32_t levels, uint32_t format);
loom::gpu::D3DVertexBuffer* MakeVertexBuffer(uint32_t length);
loom::gpu::D3DIndexBuffer* MakeIndexBuffer(uint32_t length, uint32_t format);

constexpr uint32_t kBlendOpaque = 0x00010001u;
constexpr uint32_t kBlendAdditive = 0x01010101u;
constexpr uint32_t kBlendAlpha = 0x07060706u;
void SetBlendOpaque();
void SetBlendAdditive();
void SetBlendAlpha();

}  // namespace game
