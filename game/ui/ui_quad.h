// game/ui/ui_quad.h: the quad every UI element, glyph and particle is drawn with, its render
// state and the texture regions elements take their coordinates from.
#pragma once

#include <array>
#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

// The colour every UI record starts with before a loader sets it (0xAARRGGBB).
constexpr uint32_t kUIDefaultColour = 0xDAFDFEEDu;

// One corner as the device fetches it: native floats and a native ARGB word, so the draw copies
// quads straight into the vertex space.
struct UIVertex {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  uint32_t colour;
  float u0;
  float v0;
  float u1;
  float v1;
};
static_assert(sizeof(UIVertex) == 32);

// Bits of UIRenderState::flags as the draw reads them.
namespace ui_flags {
constexpr uint8_t kModeMask = 0x03;  // 0 draw, 1 set scissor, 2 clear scissor, 3 ignored
constexpr uint8_t kShaderShift = 2;  // 0 MultiTexture, 1 Alternate
constexpr uint8_t kBlendShift = 5;   // 0 alpha, 1 additive, 2 subtractive, 3-7 left as set
constexpr uint8_t kModeDraw = 0;
constexpr uint8_t kModeSetScissor = 1;
constexpr uint8_t kModeClearScissor = 2;
}  // namespace ui_flags

// The 16-byte render settings of a quad: flags byte and the colours of pixel constants 0-2.
struct UIRenderState {
  uint8_t flags = 0;
  uint8_t pad[3] = {};
  std::array<uint32_t, 3> colours;
};
static_assert(sizeof(UIRenderState) == 16);

struct UIQuad {
  std::array<UIVertex, 4> vertices;  // top-left, top-right, bottom-right, bottom-left
  UIRenderState renderState;
  int32_t texture0 = 0;
  int32_t texture1 = 0;

  // Positions and layer-0 coordinates of all four corners: corner k at `transform` applied to
  // position + (corner.x * width, corner.y * height, 0), coordinates u + corner.x * uSize ...
  void SetRect(const Vector3& position, const Matrix& transform, float width, float height, float u,
               float v, float uSize, float vSize);
  UIQuad& CopyFrom(const UIQuad& source);
  void SetColours(const std::array<uint32_t, 4>& colours);
};
static_assert(sizeof(UIQuad) == 152);

// Unit corner offsets of the quad builders, in vertex order.
const std::array<Vector3, 4>& QuadCorners();

// Fractions of the element's size that anchor index 0..8 puts at the element's position (rows
// from the top, columns from the left). An index outside 0..8 anchors as 0.
const Vector3& GetAnchorOffset(int32_t index);

struct TextureRegion {
  uint8_t enabled = 0;
  std::array<std::array<float, 2>, 4> corners{};  // (u, v) per corner in vertex order
  int32_t texture = 0;
};

}  // namespace game
