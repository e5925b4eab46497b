/*
 * Builds four glyph buttons from a Lua table and animates them in answer to script messages.
 * Loading prepares a quad and a particle template for each glyph, so a burst message only has to
 * copy a template into the shared pool, while a pulse message sets a value that Update decays and
 * Render turns into a scale. LoadFromTable reads the base element's position, size, matrix,
 * colours and texture region, so those must be set before it runs.
 */
#include "game/ui/button_prompt_element.h"

#include <cmath>
#include <lua.hpp>

#include "game/foundation/colour_string.h"
#include "game/foundation/float_convert.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/script/script_message.h"
#include "game/ui/ui_draw_list.h"

namespace game {

// Copies the button's position, so the button must be placed first; LoadFromTable does so.
void PromptButton::InitParticleTemplate(const TextureRegion& layer, uint32_t colour, float extent) {
  const md::ModuleData& data = md::Data();
  UIParticle& p = particleTemplate;
  p.position = position;
  p.velocity = {};
  p.acceleration = {};
  p.spawnExtra = {extent, extent, 0.0f};
  p.delay = 0.0f;
  p.lifetime = p.initialLifetime = data.kPromptTemplateLife;
  p.rotation = {};
  p.spin = {};
  p.scale = 1.0f;
  p.scaleRate = data.kPromptTemplateGrowth;
  p.cornerSetA = layer;
  p.cornerSetB.enabled = 0;
  p.startColour.fill(colour);
  // Fades to black, which the additive blend shows as fading out.
  p.endColour.fill(0xFF000000u);
  // Keeps the low five bits and replaces the top three, so no earlier blend choice survives.
  p.renderFlags.flags =
      static_cast<uint8_t>((p.renderFlags.flags & 0x1Fu) | 1u << ui_flags::kBlendShift);
}

void PromptButton::Draw(const ButtonPromptElement& element) {
  // A pulse of 0 gives scale 1, the resting size; a pulse of 1 gives 1 + kPromptPulseScale.
  const float s = std::fma(pulse, md::Data().kPromptPulseScale, 1.0f);
  Matrix scale = Matrix::Identity();
  scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = s;
  Matrix m1;
  MatrixTranslateLocal(&m1, element.effectMatrix, position);
  Matrix m2;
  MatrixMultiplyAffine(&m2, m1, element.postMatrix);
  Matrix m3;
  MatrixMultiplyAffine(&m3, m2, scale);
  // Only the corner positions are rewritten each frame; texture coordinates and colours stay as
  // LoadFromTable set them.
  for (size_t k = 0; k < 4; ++k) {
    const Vector3 out = AnchoredCorner(element, m3, k);
    quad.vertices[k].x = out.x;
    quad.vertices[k].y = out.y;
    quad.vertices[k].z = out.z;
  }
  DrawList().Add(quad);
}

void ButtonPromptElement::LoadFromTable(lua_State* state) {
  // Reset first, so that loading a table without a player field goes back to following every pad.
  player = -1;
  if (GetTableFieldType(state, "player") == kLuaFieldNumber) player = GetTableInt(state, "player");
  const float extent = GetTableFloat(state, "burst_extent");
  const float spacing = GetTableFloat(state, "spacing");
  const int32_t texture = GetTableInt(state, "glyph_texture");
  const float n = md::Data().kNegativeUnit;
  // Up, left, right and down of the element's position.
  const Vector3 directions[4] = {
      {0.0f, n, 0.0f}, {n, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}};
  static constexpr const char* kGlyphKeys[4] = {"glyph_0", "glyph_1", "glyph_2", "glyph_3"};
  for (size_t k = 0; k < 4; ++k) {
    // A glyph missing from the table keeps its previous state, and Render still queues its quad.
    if (GetTableFieldType(state, kGlyphKeys[k]) != kLuaFieldTable) continue;
    lua_getfield(state, -1, kGlyphKeys[k]);
    const float u = GetTableFloat(state, "u");
    const float v = GetTableFloat(state, "v");
    const float uSize = GetTableFloat(state, "u_size");
    const float vSize = GetTableFloat(state, "v_size");
    uint32_t colour = 0;
    if (GetTableFieldType(state, "colour") == kLuaFieldString) {
      ParseColourString(colour, GetTableString(state, "colour"));
    }
    PromptButton& button = buttons[k];
    // With the element at (100, 200) and a spacing of 40, glyph 2 lands at (140, 200) and glyph 3
    // at (100, 240); z stays the element's.
    button.position = {position.x + directions[k].x * spacing,
                       position.y + directions[k].y * spacing, position.z + directions[k].z * 0.0f};
    button.quad.SetRect(button.position, effectMatrix, size.x, size.y, u, v, uSize, vSize);
    button.quad.texture0 = texture;
    button.quad.SetColours(cornerColours);
    button.InitParticleTemplate(textureRegions[0], colour, extent);
    // Balances lua_getfield, so the element's table is on top again for the next glyph.
    lua_pop(state, 1);
  }
}

void ButtonPromptElement::HandleMessage(const ScriptMessage& message) {
  if (player != -1 && static_cast<float>(player) != message.pad) return;
  const md::ModuleData& data = md::Data();
  const std::string_view name = message.Name();
  if (name == data.kPromptBurstMessage) {
    // Only the low byte counts: 258 selects button 2, and -1 becomes 255, which the check below
    // rejects.
    const uint32_t k = static_cast<uint32_t>(DoubleToInt64Saturated(message.data)) & 0xFFu;
    // A button number the element does not have releases nothing.
    if (k >= buttons.size()) return;
    // When the pool has no record to give, the burst is dropped.
    if (UIParticle* p = UIParticles().Allocate()) p->CopyFrom(buttons[k].particleTemplate);
    return;
  }
  for (size_t k = 0; k < buttons.size(); ++k) {
    // Set, not added, so repeated messages restart the swell instead of piling up.
    if (name == data.kPromptPulseMessages[k]) buttons[k].pulse = 1.0f;
  }
}

void ButtonPromptElement::Update(float dt) {
  const float decay = md::Data().kPromptPulseDecay;
  // Scales the pulse by 1 - decay * dt: a decay of 5 and steps of 0.02 take 1 to 0.9, then 0.81.
  // The product decay * dt has to stay below 1 for the pulse to shrink without changing sign.
  for (PromptButton& button : buttons) button.pulse -= decay * (button.pulse * dt);
}

void ButtonPromptElement::Render() {
  for (PromptButton& button : buttons) button.Draw(*this);
}

}  // namespace game
