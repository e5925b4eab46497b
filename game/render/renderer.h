// game/render/renderer.h: the renderer services the game's main function and frame loop call:
// the display set-up, the renderer's start-up on the job thread, the frame render with its side
// of the fireworks hand-shake, the one-time scene renders, the scene animation, and the shader,
// effect and declaration loaders of the start-up resources.
#pragma once

#include <cstdint>
#include <string_view>

#include "game/render/scene.h"

namespace loom::gpu {
class D3DDevice;
struct D3DPixelShader;
struct D3DVertexDeclaration;
struct D3DVertexElement;
struct D3DVertexShader;
}  // namespace loom::gpu

namespace game {

// The video mode, the device (Display().device) and the display targets.
void InitDisplay();
// On the job thread: the shader set, the render targets, the scene file and its textures.
void InitRenderer();
// One frame after each GameFrameTick: waits for the fireworks' output (frame-sync event 6),
// answers with render-done (event 1), renders the scene and presents.
void RenderFrame();
void RenderShadowMap();
void RenderLightsMap();

// 0 always; the declaration for an equal element list, made once and cached.
int32_t GetCachedVertexDeclaration(loom::gpu::D3DDevice* device,
                                   const loom::gpu::D3DVertexElement* elements,
                                   loom::gpu::D3DVertexDeclaration** declaration);
// Negative when the file cannot be loaded or the shader made.
int32_t LoadVertexShaderFile(std::string_view path, loom::gpu::D3DVertexShader** shader);
int32_t LoadPixelShaderFile(std::string_view path, loom::gpu::D3DPixelShader** shader);
// The renderer's effect set-up; a null file name takes the default effect file.
void InitRenderEffects(const char* fileName, uint32_t creationArgument);

}  // namespace game
