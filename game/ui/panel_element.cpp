/*
 * Draws a panel as nine textured slices, so that its corners keep their size while the edges and
 * the centre stretch. The loader reads the corner size in element units and in texture
 * coordinates. Render recomputes only what the dirty bits name, then adds the stored quads to the
 * draw list on every call.
 */
#include "game/ui/panel_element.h"

#include <algorithm>

#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/ui/ui_draw_list.h"

namespace game {

void PanelElement::LoadFromTable(lua_State* state) {
  const md::ModuleData& data = md::Data();
  cornerWidth = GetTableFloat(state, data.kPanelCornerWidthKey);
  cornerHeight = GetTableFloat(state, data.kPanelCornerHeightKey);
  cornerU = GetTableFloat(state, data.kPanelCornerUKey);
  cornerV = GetTableFloat(state, data.kPanelCornerVKey);
}

void PanelElement::Render() {
  if (dirty != 0) {
    if ((dirty & kDirtyGeometry) != 0) {
      const md::ModuleData& data = md::Data();
      // The panel's top-left corner sits at its position; its anchor does not apply.
      Matrix moved;
      MatrixTranslateLocal(&moved, effectMatrix, position);
      Matrix m;
      MatrixMultiplyAffine(&m, moved, postMatrix);
      const float w = size.x;
      const float h = size.y;
      // On a small panel the corners shrink to a fraction of its size, so that opposite ones do
      // not overlap when that fraction is at most one half. Their texture part stays whole and is
      // squeezed.
      const float cw = std::min(w * data.kPanelCornerFraction, cornerWidth);
      const float ch = std::min(h * data.kPanelCornerFraction, cornerHeight);
      const TextureRegion& region = textureRegions[0];
      // Corners 0 and 2 are taken as opposite ends of an upright rectangle; the other two are not
      // read.
      const float uL = region.corners[0][0], vT = region.corners[0][1];
      const float uR = region.corners[2][0], vB = region.corners[2][1];
      const float du = uR - uL, dv = vB - vT;
      const float bu = cornerU, bv = cornerV;
      const float mw = std::max(w - cw * data.kPanelCornerMultiplier, 0.0f);
      const float mh = std::max(h - ch * data.kPanelCornerMultiplier, 0.0f);
      struct Slice {
        float x, y, width, height, u, v, uSize, vSize;
      };
      // Corners first, then the centre, then top, left, bottom and right. A panel of 200 by 100
      // with corners of 16 and a multiplier of 2 has a centre of 168 by 68 at (16, 16).
      const Slice slices[9] = {
          {0.0f, 0.0f, cw, ch, uL, vT, bu, bv},
          {w - cw, 0.0f, cw, ch, uR - bu, vT, bu, bv},
          {0.0f, h - ch, cw, ch, uL, vB - bv, bu, bv},
          {w - cw, h - ch, cw, ch, uR - bu, vB - bv, bu, bv},
          {cw, ch, mw, mh, uL + bu, vT + bv, du - 2.0f * bu, dv - 2.0f * bv},
          {cw, 0.0f, mw, ch, uL + bu, vT, du - 2.0f * bu, bv},
          {0.0f, ch, cw, mh, uL, vT + bv, bu, dv - 2.0f * bv},
          {cw, h - ch, mw, ch, uL + bu, vB - bv, du - 2.0f * bu, bv},
          {w - cw, ch, cw, mh, uR - bu, vT + bv, bu, dv - 2.0f * bv},
      };
      for (size_t i = 0; i < sliceQuads.size(); ++i) {
        const Slice& s = slices[i];
        sliceQuads[i].SetRect({s.x, s.y, 0.0f}, m, s.width, s.height, s.u, s.v, s.uSize, s.vSize);
      }
    }
    // A disabled region leaves the quad's earlier texture in place. New region coordinates take
    // effect only through the geometry bit, since u and v are computed there.
    if ((dirty & kDirtyTexture) != 0) {
      for (UIQuad& quad : sliceQuads) {
        quad.renderState = renderState;
        if (textureRegions[0].enabled != 0) quad.texture0 = textureRegions[0].texture;
        if (textureRegions[1].enabled != 0) quad.texture1 = textureRegions[1].texture;
      }
    }
    if ((dirty & kDirtyColour) != 0) {
      for (UIQuad& quad : sliceQuads) quad.SetColours(cornerColours);
    }
    dirty = 0;
  }
  for (const UIQuad& quad : sliceQuads) DrawList().Add(quad);
}

}  // namespace game
