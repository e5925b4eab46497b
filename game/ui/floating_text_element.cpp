/*
 * Runs a pool of short texts that start at the element's position, drift, dim and change size
 * until their life runs out. LoadFromTable must come first, because it fills the free list that
 * HandleMessage draws from. HandleMessage moves a record from the free list to the live list,
 * Update moves it back once its life is below zero, and Render draws the live ones. Both lists
 * hold pointers into this element's own records array, so a member-by-member copy of the element
 * would still point at the first one's records.
 */
#include "game/ui/floating_text_element.h"

#include <lua.hpp>
#include <string>

#include "game/foundation/float_convert.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/script/script_message.h"
#include "game/ui/text_renderer.h"

namespace game {
namespace {

// The style key of style k from the game's format: its "%d" is the number; the key is cut at 31
// characters as its 32-byte buffer holds it.
std::string FormatStyleKey(std::string_view format, int32_t k) {
  // Only the first "%d" is replaced, so a format of "a%d" with k 3 gives "a3"; a format without it
  // gives the same key for every style.
  std::string key(format);
  if (const size_t at = key.find("%d"); at != std::string::npos) {
    key.replace(at, 2, std::to_string(k));
  }
  return key.substr(0, 31);
}

}  // namespace

FloatingTextElement::FloatingTextElement() {
  styleText.fill(kFullPoolRef);
  for (UIRenderState& state : styleRenderState) state.flags = 0;
}

void FloatingTextElement::LoadFromTable(lua_State* state) {
  const md::ModuleData& data = md::Data();
  player = GetTableInt(state, "player");
  TextElement::LoadFromTable(state);
  startVelocity.x = GetTableFloat(state, "vel_x");
  startVelocity.y = GetTableFloat(state, "vel_y");
  velocityStep.x = GetTableFloat(state, "acc_x");
  velocityStep.y = GetTableFloat(state, "acc_y");
  lifetime = GetTableFloat(state, "life");
  freeRecords.clear();
  liveRecords.clear();
  for (FloatingTextRecord& record : records) freeRecords.push_back(&record);
  for (size_t k = 0; k < kFloatingTextStyles; ++k) {
    const std::string key = FormatStyleKey(data.kFloatingStyleKeyFormat, static_cast<int32_t>(k));
    // A style without a table of its own is skipped and keeps the text reference it already has,
    // at first the one set in the constructor.
    if (GetTableFieldType(state, key) != kLuaFieldTable) continue;
    lua_getfield(state, -1, key.c_str());
    styleText[k] = GetTableInt(state, "text");
    ReadRenderStateFromTable(styleRenderState[k], state);
    lua_pop(state, 1);
  }
}

void FloatingTextElement::HandleMessage(const ScriptMessage& message) {
  // At most one text starts between two updates; the flag is set only by a message that really
  // takes a record, so rejected ones do not use up the turn.
  if (spawnedThisFrame != 0) return;
  if (static_cast<float>(player) != message.pad) return;
  if (message.Name() != md::Data().kFloatingTextMessage) return;
  // With all 16 records in flight the message is dropped; no live text is cut short.
  if (freeRecords.empty()) return;
  FloatingTextRecord* record = freeRecords.front();
  // Only the low byte is kept, so 257 becomes style 1 and -1 becomes 255, which takes a record but
  // is never drawn.
  record->style = static_cast<uint8_t>(DoubleToInt64Saturated(message.data) & 0xFF);
  record->life = lifetime;
  record->position = position;
  record->velocity = startVelocity;
  freeRecords.pop_front();
  liveRecords.push_back(record);
  spawnedThisFrame = 1;
}

void FloatingTextElement::Update(float dt) {
  for (auto it = liveRecords.begin(); it != liveRecords.end();) {
    FloatingTextRecord& r = **it;
    // The position moves with the old velocity before the step is added, and the step is not
    // multiplied by dt. With velocity 10, step 2 and dt 0.5 the text moves 5, then 6.
    r.position.x += r.velocity.x * dt;
    r.position.y += r.velocity.y * dt;
    r.position.z += r.velocity.z * dt;
    r.velocity.x += velocityStep.x;
    r.velocity.y += velocityStep.y;
    r.velocity.z += velocityStep.z;
    r.life -= dt;
    if (r.life < 0.0f) {
      freeRecords.push_back(*it);
      // erase returns the next entry, so the loop advances by itself only when nothing was
      // removed.
      it = liveRecords.erase(it);
    } else {
      ++it;
    }
  }
  spawnedThisFrame = 0;
}

void FloatingTextElement::Render() {
  const md::ModuleData& data = md::Data();
  TextRenderer& text = Text();
  for (const FloatingTextRecord* r : liveRecords) {
    if (r->style >= kFloatingTextStyles) continue;
    const float ratio = r->life / lifetime;
    const float faded = static_cast<float>(ratio * data.kFloatingFadeScale);
    const uint32_t level = static_cast<uint32_t>(DoubleToInt64Saturated(faded)) & 0xFFu;
    // The element's own corner colours are overwritten for each record: alpha stays, and red,
    // green and blue all take the same level, which follows the share of life left.
    for (uint32_t& colour : cornerColours) {
      colour = (colour & 0xFF000000u) | level << 16 | level << 8 | level;
    }
    const float scale = ratio * data.kFloatingScaleGrowth + data.kFloatingBaseScale;
    Matrix moved;
    MatrixTranslateLocal(&moved, effectMatrix, r->position);
    Matrix combined;
    MatrixMultiplyAffine(&combined, moved, postMatrix);
    CopyMatrixAffine(&text.transform, combined);
    text.DrawElementText(cornerColours, styleText[r->style], justify, font, size.y * scale, size.x,
                         data.kUseDefaultLineSpacing, styleRenderState[r->style]);
  }
}

}  // namespace game
