// game/ui/ui_draw_list.h: the frame's batch of UI quads and the pass that draws it over the 3D
// scene with the UI's own shaders.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/render/packed_resource.h"
#include "game/ui/ui_quad.h"

namespace loom::gpu {
class D3DDevice;
struct D3DTexture;
struct D3DVertexShader;
struct D3DPixelShader;
struct D3DVertexDeclaration;
}  // namespace loom::gpu

namespace game {

constexpr uint32_t kUIDrawListQuads = 512;
constexpr uint32_t kUITextureCount = 19;
// Texture numbers the UI relies on: 0 is opaque white, 2 the font atlas.
constexpr int32_t kUIWhiteTexture = 0;
constexpr int32_t kUIFontTexture = 2;

// The UI texture set: UI texture numbers 0..18, found in the UI's bundle by name.
struct UITextureSet {
  std::array<loom::gpu::D3DTexture*, kUITextureCount> textures{};
  PackedResource bundle;
};
// g_uiTextures.
UITextureSet& UITextures();
// 0..18 from the set, a negative number the picture of song group -n, null otherwise.
loom::gpu::D3DTexture* ResolveUITexture(const UITextureSet& set, int32_t index);

class UIDrawList {
 public:
  UIDrawList();

  // Queues a copy while fewer than 512 quads are queued this frame; later ones are dropped and
  // counted.
  void Add(const UIQuad& quad);
  // The slot Add would copy into, for a caller that fills it in place; null, counted as
  // dropped, when the list is full.
  UIQuad* Reserve();
  // Draws the queued quads; count is kept.
  void Draw();
  void SetColourConstant(uint32_t reg, uint32_t colour);
  // Starts the frame's batch: count and the dropped count to 0.
  void BeginFrame();

  uint32_t count = 0;
  uint8_t widescreen = 0;
  std::unique_ptr<UIQuad[]> quads;
  loom::gpu::D3DDevice* device = nullptr;
  loom::gpu::D3DVertexDeclaration* declaration = nullptr;
  std::array<loom::gpu::D3DVertexShader*, 2> vertexShaders{};
  std::array<loom::gpu::D3DPixelShader*, 2> pixelShaders{};
  uint32_t dropped = 0;  // quads refused this frame
};

// g_uiDrawList.
UIDrawList& DrawList();
// The UI default render state kept beside the draw list (icons copy it).
UIRenderState& UIDefaultRenderState();

}  // namespace game
