/*
 * Builds the four vertices of a quad from a rectangle, a transform and a texture area. The unit
 * corners drive both positions and texture coordinates, so the two stay matched, and SetColours
 * takes its colours in the same corner order.
 */
#include "game/ui/ui_quad.h"

#include "game/module_data.h"

namespace game {

const std::array<Vector3, 4>& QuadCorners() {
  static const std::array<Vector3, 4> kCorners = {
      Vector3{0.0f, 0.0f, 0.0f}, Vector3{1.0f, 0.0f, 0.0f}, Vector3{1.0f, 1.0f, 0.0f},
      Vector3{0.0f, 1.0f, 0.0f}};
  return kCorners;
}

const Vector3& GetAnchorOffset(int32_t index) {
  // Built on first use: the middle fraction is game data, loaded after static start-up.
  static const std::array<Vector3, 9> kAnchors = [] {
    const float m = md::Data().kAnchorMiddle;
    const float fractions[3] = {0.0f, m, 1.0f};
    std::array<Vector3, 9> anchors{};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        // Index 5 is row 1, column 2, and so holds {1.0, m, 0.0}.
        anchors[row * 3 + column] = {fractions[column], fractions[row], 0.0f};
      }
    }
    return anchors;
  }();
  // A script's justify outside the table anchors at the top-left, as 0 does.
  return kAnchors[index >= 0 && index < 9 ? index : 0];
}

void UIQuad::SetRect(const Vector3& position, const Matrix& transform, float width, float height,
                     float u, float v, float uSize, float vSize) {
  const auto& corners = QuadCorners();
  for (size_t k = 0; k < 4; ++k) {
    // The corner offset is added before the transform, so a rotation or scale in it acts on the
    // position as well.
    const Vector3 local{position.x + corners[k].x * width, position.y + corners[k].y * height,
                        position.z};
    Vector3 placed;
    TransformPoint(&placed, transform, local);
    vertices[k].x = placed.x;
    vertices[k].y = placed.y;
    vertices[k].z = placed.z;
    // With u 0.25 and uSize 0.5 the left corners get 0.25 and the right ones 0.75. The colour, u1
    // and v1 are left as they were.
    vertices[k].u0 = u + corners[k].x * uSize;
    vertices[k].v0 = v + corners[k].y * vSize;
  }
}

UIQuad& UIQuad::CopyFrom(const UIQuad& source) {
  *this = source;
  return *this;
}

void UIQuad::SetColours(const std::array<uint32_t, 4>& colours) {
  for (size_t k = 0; k < 4; ++k) vertices[k].colour = colours[k];
}

}  // namespace game
