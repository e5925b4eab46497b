/*
 * Draws two quads that share one placement and swaps the upper one's texture for a limited time.
 * Loading fills only mainQuad; backQuad gets its contents in Update, and only while dirty is set.
 * A message starts the flash, Update counts it down, and Render just submits both quads.
 */
#include "game/ui/press_flash_element.h"

#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/script/script_message.h"
#include "game/ui/ui_draw_list.h"

namespace game {

PressFlashElement::PressFlashElement() {
  mainQuad = UIQuad{};
  backQuad = UIQuad{};
}

void PressFlashElement::LoadFromTable(lua_State* state) {
  player = GetTableInt(state, "player");
  for (size_t k = 0; k < 4; ++k) {
    UIVertex& v = mainQuad.vertices[k];
    v.colour = cornerColours[k];
    v.u0 = v.u1 = textureRegions[0].corners[k][0];
    v.v0 = v.v1 = textureRegions[0].corners[k][1];
  }
  mainQuad.renderState = renderState;
  mainQuad.texture0 = textureRegions[0].texture;
  mainQuad.texture1 = 0;
  flashTimer = md::Data().kFlashTime;
  flashing = 0;
}

void PressFlashElement::HandleMessage(const ScriptMessage& message) {
  // The message carries its pad as a float, so the player number is converted for the comparison.
  if (static_cast<float>(player) != message.pad) return;
  if (message.Name() != md::Data().kPressFlashMessage) return;
  // Only the texture changes; the coordinates stay those of region 0. A repeated message during a
  // flash restarts the full time.
  mainQuad.texture0 = textureRegions[1].texture;
  flashTimer = md::Data().kFlashTime;
  flashing = 1;
}

void PressFlashElement::Update(float dt) {
  if (dirty != 0) {
    const Matrix m = ElementTransform(*this);
    for (size_t k = 0; k < 4; ++k) {
      const Vector3 out = AnchoredCorner(*this, m, k);
      mainQuad.vertices[k].x = out.x;
      mainQuad.vertices[k].y = out.y;
      mainQuad.vertices[k].z = out.z;
    }
    // The copy follows the placing of the vertices and precedes the texture and blend changes
    // below, which it would otherwise overwrite.
    backQuad.CopyFrom(mainQuad);
    dirty = 0;
    // The glow underneath: its own texture, drawn with the subtractive blend.
    backQuad.texture0 = md::Data().kFlashBackTexture;
    backQuad.renderState.flags =
        static_cast<uint8_t>((backQuad.renderState.flags & 0x1Fu) | 2u << ui_flags::kBlendShift);
  }
  if (flashing != 0) {
    flashTimer -= dt;
    if (!(flashTimer > 0.0f)) {
      flashTimer = 0.0f;
      flashing = 0;
      mainQuad.texture0 = textureRegions[0].texture;
    }
  }
}

void PressFlashElement::Render() {
  DrawList().Add(backQuad);
  DrawList().Add(mainQuad);
}

}  // namespace game
