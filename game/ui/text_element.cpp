/*
 * Fills a text element from its script table and draws it through the shared text renderer.
 * LoadFromTable picks the source of the text and creates up to two effects; Update advances both,
 * while Render finds the text, hands the renderer the transform, the selected effect and the
 * advance mode, and then draws. The effect and the mode must be set before each DrawElementText,
 * which resets them when it ends.
 */
#include "game/ui/text_element.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <lua.hpp>
#include <string>

#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/port/ui_hooks.h"
#include "game/ui/display_text.h"
#include "game/ui/text_renderer.h"

namespace game {
namespace {

TextEffect* EffectAt(const std::array<std::unique_ptr<TextEffect>, 2>& effects, int32_t index) {
  return index == 0 || index == 1 ? effects[static_cast<size_t>(index)].get() : nullptr;
}

}  // namespace

void TextElement::LoadFromTable(lua_State* state) {
  switch (GetTableFieldType(state, "text")) {
    case kLuaFieldString: {
      // The console's checked copy aborts on a longer literal; the key is cut instead.
      const std::string text = GetTableString(state, "text");
      displayKey.fill('\0');
      // At most 47 bytes are copied, so the last one stays the terminator.
      std::memcpy(displayKey.data(), text.data(), std::min(text.size(), displayKey.size() - 1));
      // -1 sends Render to displayKey, which replaces it before the renderer could take it for
      // pool slot 0.
      textRef = -1;
      break;
    }
    case kLuaFieldNumber:
      displayKey[0] = '\0';
      textRef = GetTableInt(state, "text");
      break;
    default:
      textRef = 0;
      break;
  }
  fixedAdvanceMode = GetTableFieldType(state, "text_mode") == kLuaFieldNumber
                         ? GetTableInt(state, "text_mode")
                         : 0;
  font = GetTableInt(state, "font");
  static constexpr const char* kEffectKeys[2] = {"effect_mode", "effect_mode_2"};
  for (size_t i = 0; i < 2; ++i) {
    // A slot without a number keeps the effect it has; an unknown kind empties it.
    if (GetTableFieldType(state, kEffectKeys[i]) != kLuaFieldNumber) continue;
    textEffects[i] = CreateTextEffect(this, GetTableInt(state, kEffectKeys[i]));
    if (textEffects[i] != nullptr &&
        GetTableFieldType(state, "effect_capacity") == kLuaFieldNumber) {
      const uint32_t capacity = GetTableU32(state, "effect_capacity");
      // Limited while still unsigned: 4000000000 becomes 384, where a plain cast would turn
      // negative and be clamped to 0.
      textEffects[i]->SetCapacity(static_cast<int32_t>(
          std::min<uint32_t>(capacity, static_cast<uint32_t>(kTextEffectCells))));
    }
  }
}

void TextElement::Update(float dt) {
  for (const auto& effect : textEffects) {
    if (effect != nullptr) effect->Update(dt);
  }
}

void TextElement::Render() {
  if (ShouldHideText(*this)) return;
  TextRenderer& text = Text();
  Matrix moved;
  MatrixTranslateLocal(&moved, effectMatrix, position);
  Matrix combined;
  MatrixMultiplyAffine(&combined, moved, postMatrix);
  CopyMatrixAffine(&text.transform, combined);
  TextRef ref = SubstituteTitlePromptText(textRef);
  if (ref == -1) {
    const std::u16string expanded = FormatDisplayText(std::string_view(displayKey.data()));
    // The expanded text goes in as an argument, so a percent sign in it is not read as a format.
    ref = text.FormatToPool(u"%ls", {std::u16string_view(expanded)});
  }
  if (TextEffect* effect = EffectAt(textEffects, effectSelector)) text.textEffect = effect;
  text.fixedAdvanceMode = fixedAdvanceMode;
  BeginElementTextDraw(*this);
  text.DrawElementText(cornerColours, ref, justify, font, size.y, size.x,
                       md::Data().kUseDefaultLineSpacing, renderState);
  EndElementTextDraw();
  dirty = 0;
}

void TextElement::SelectEffect(int32_t index) {
  if (index == 0 || index == 1) effectSelector = index;
}

void TextElement::ClearEffect(int32_t index) {
  if (TextEffect* effect = EffectAt(textEffects, index)) effect->Clear();
}

void TextElement::PrimeEffect(int32_t index) {
  if (TextEffect* effect = EffectAt(textEffects, index)) effect->Prime();
}

bool TextElement::IsEffectFinished(int32_t index) const {
  const TextEffect* effect = EffectAt(textEffects, index);
  return effect != nullptr && effect->IsFinished();
}

}  // namespace game
