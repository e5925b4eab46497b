// game/render/shader_files.h: the renderer's file-loaded shaders and its one effect: the
// whole-file reader they share, the effect set-up with its declarations and named handles, the
// set-current wrappers of the backdrop drawing and the vertex-declaration cache (the loaders
// themselves are declared in renderer.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace loom::gpu {
class D3DDevice;
class D3DXEffect;
struct D3DPixelShader;
struct D3DVertexDeclaration;
struct D3DVertexShader;
}  // namespace loom::gpu

namespace game {

// Status codes of the loaders, as the console's 32-bit results.
constexpr int32_t kLoadOk = 0;
constexpr int32_t kLoadFailed = static_cast<int32_t>(0x80004005u);
constexpr int32_t kLoadCannotOpen = static_cast<int32_t>(0x80070006u);
constexpr int32_t kLoadOutOfMemory = static_cast<int32_t>(0x8007000Eu);

// Reads the whole file into `buffer` (untouched on failure). `size`, when given, is 0 until
// the read succeeds. A short read fails; so does a file of 4 GiB or more.
int32_t LoadFileToMemory(std::string_view path, std::vector<uint8_t>* buffer, uint32_t* size);

struct RenderEffects {
  loom::gpu::D3DDevice* device = nullptr;  // g_effectDevice
  std::unique_ptr<loom::gpu::D3DXEffect> effect;
  uint32_t createArgument = 0;
  std::array<loom::gpu::D3DVertexDeclaration*, 5> declarations{};
  std::array<uint32_t, 14> parameters{};
  std::array<uint32_t, 3> techniques{};
};
RenderEffects& Effects();

int32_t SetCurrentVertexDeclaration(loom::gpu::D3DDevice* device,
                                    loom::gpu::D3DVertexDeclaration* declaration);
int32_t SetCurrentVertexShader(loom::gpu::D3DDevice* device, loom::gpu::D3DVertexShader* shader);
int32_t SetCurrentPixelShader(loom::gpu::D3DDevice* device, loom::gpu::D3DPixelShader* shader);

// The declaration cache lives for the run; tests empty it with the device they made it for.
void ClearVertexDeclarationCache();

// The point-sprite programs the game's shader files name: clip position by c0-c3, point size
// PSIZE0 x c5.x, colour COLOR0 x c4; the pixel program samples 0 at the sprite coordinate
// times the colour.
constexpr uint32_t kFileShaderPointVertex = 0x53460001u;
constexpr uint32_t kFileShaderPointPixel = 0x53460002u;

}  // namespace game
