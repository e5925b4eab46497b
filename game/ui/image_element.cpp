/*
 * Keeps a finished quad between frames, refreshes only the parts whose dirty bits are set, and
 * adds it to the draw list on every Render. Whoever changes the element must set the matching bit,
 * or the old values go on being drawn. SetCornerAlpha works on bare colours and sets no bit
 * itself.
 */
#include "game/ui/image_element.h"

#include "game/foundation/float_convert.h"
#include "game/module_data.h"
#include "game/ui/ui_draw_list.h"

namespace game {

void ImageElement::Render() {
  if (dirty != 0) {
    const Matrix world = ElementTransform(*this);
    for (size_t k = 0; k < quad.vertices.size(); ++k) {
      UIVertex& v = quad.vertices[k];
      if ((dirty & kDirtyGeometry) != 0) {
        const Vector3 out = AnchoredCorner(*this, world, k);
        v.x = out.x;
        v.y = out.y;
        v.z = out.z;
      }
      if ((dirty & kDirtyColour) != 0) v.colour = cornerColours[k];
      if ((dirty & kDirtyTexture) != 0) {
        // A disabled region leaves the quad's earlier coordinates and texture in place.
        if (textureRegions[0].enabled != 0) {
          v.u0 = textureRegions[0].corners[k][0];
          v.v0 = textureRegions[0].corners[k][1];
        }
        if (textureRegions[1].enabled != 0) {
          v.u1 = textureRegions[1].corners[k][0];
          v.v1 = textureRegions[1].corners[k][1];
        }
      }
    }
    if ((dirty & kDirtyTexture) != 0) {
      if (textureRegions[0].enabled != 0) quad.texture0 = textureRegions[0].texture;
      if (textureRegions[1].enabled != 0) quad.texture1 = textureRegions[1].texture;
      // The render state is copied under the texture bit, so a change to it alone needs that bit
      // too.
      quad.renderState = renderState;
    }
    dirty = 0;
  }
  DrawList().Add(quad);
}

void SetCornerAlpha(std::array<uint32_t, 4>& colours, float value, float factor) {
  const float ceiling = md::Data().kEffectAlphaCeiling;
  for (uint32_t& colour : colours) {
    uint32_t alpha;
    if (factor == 0.0f) {
      const int64_t whole = DoubleToInt64Saturated(value);
      // Only the low byte is kept: 300.0 gives 44.
      alpha = static_cast<uint32_t>(whole) & 0xFFu;
    } else {
      // Scales the alpha already stored, so repeated calls add up: 128 with factor 0.5 gives 64,
      // then 32.
      const float a = static_cast<float>(colour >> 24) * factor;
      // Written so a NaN product gives 0.
      const float held = a > ceiling ? ceiling : a > 0.0f ? a : 0.0f;
      alpha = static_cast<uint32_t>(static_cast<int32_t>(held)) & 0xFFu;
    }
    colour = (colour & 0x00FFFFFFu) | alpha << 24;
  }
}

}  // namespace game
