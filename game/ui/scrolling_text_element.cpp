/*
 * Scrolls and draws the lines of the tagged text file. Messages change scrollSpeed, Update spends
 * it on scrollOffset and puts the base speed back, so a message counts for one update only. Render
 * walks the lines from the top with a running cursor and sets the offset back itself once the
 * column has gone past.
 */
#include "game/ui/scrolling_text_element.h"

#include <algorithm>
#include <cmath>

#include "game/foundation/float_convert.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/script/script_message.h"
#include "game/ui/tagged_text_file.h"
#include "game/ui/text_renderer.h"

namespace game {
namespace {

// Clamps distance times slope to 0 to 1, then scales it to a brightness byte; negative distances
// give 0.
uint32_t BrightnessByte(float distance) {
  const md::ModuleData& data = md::Data();
  float f = static_cast<float>(distance * data.kCreditsFadeSlope);
  // Written so a NaN distance gives 0.
  f = f > 1.0f ? 1.0f : f > 0.0f ? f : 0.0f;
  const float scaled = static_cast<float>(f * data.kCreditsBrightness);
  return static_cast<uint32_t>(DoubleToInt64Saturated(scaled)) & 0xFFu;
}

// Replaces the colour with a grey and keeps the alpha: 0x80FF0000 with b = 0x40 becomes
// 0x80404040.
uint32_t WithBrightness(uint32_t colour, uint32_t b) {
  return (colour & 0xFF000000u) | b << 16 | b << 8 | b;
}

}  // namespace

void ScrollingTextElement::LoadFromTable(lua_State* state) {
  const md::ModuleData& data = md::Data();
  font = GetTableInt(state, "font");
  heightM = GetTableFloat(state, "m_height");
  heightH = GetTableFloat(state, "h_height");
  LoadTextStyleFromTable(styleM, state, "m_style");
  LoadTextStyleFromTable(styleH, state, "h_style");
  scrollSpeed = data.kCreditsBaseSpeed;
  scrollOffset = data.kCreditsReset;
}

void ScrollingTextElement::HandleMessage(const ScriptMessage& message) {
  const md::ModuleData& data = md::Data();
  const std::string_view name = message.Name();
  if (name == data.kMessageYHeld) {
    // Several of these messages before one update add up, while the other message discards
    // whatever was added before it.
    scrollSpeed += data.kCreditsStep;
  } else if (name == data.kMessageXHeld) {
    scrollSpeed = 0.0f;
  }
}

void ScrollingTextElement::Update(float dt) {
  scrollOffset = std::fma(dt, scrollSpeed, scrollOffset);
  scrollSpeed = md::Data().kCreditsBaseSpeed;
}

void ScrollingTextElement::Render() {
  const md::ModuleData& data = md::Data();
  TextRenderer& text = Text();
  const TaggedTextFile& file = TaggedText();
  const float y = position.y;
  const float height = size.y;
  // A growing offset makes the cursor smaller, which moves the text up.
  float cursor = y - scrollOffset;
  for (uint32_t i = 0; i < file.lineCount; ++i) {
    const TaggedLine& line = file.lines[i];
    std::array<uint32_t, 4> colours = cornerColours;
    const UIRenderState* style = &renderState;
    float lineHeight = height;
    // A line of neither kind keeps the element's own height and render state and gets no gap. The
    // gaps are measured in the element's height, not the line's.
    if (line.kind == kTaggedLinePlain) {
      lineHeight = heightM;
      style = &styleM.renderState;
      if (i != 0) cursor += height * data.kCreditsGapM;
    } else if (line.kind == kTaggedLineHeading) {
      cursor += height * data.kCreditsGapH;
      lineHeight = heightH;
      style = &styleH.renderState;
    }
    uint32_t top;
    uint32_t bottom;
    // Above the limit the top and bottom corners are shaded separately, so a line darkens across
    // its own height. Further down the whole line has one brightness, which drops from 255 as the
    // cursor passes kCreditsBottomStart.
    if (cursor < data.kCreditsTopLimit) {
      top = BrightnessByte(cursor - y);
      bottom = BrightnessByte(cursor + lineHeight - y);
    } else {
      top = bottom = 255u - BrightnessByte(cursor - data.kCreditsBottomStart);
    }
    for (size_t k = 0; k < 4; ++k) colours[k] = WithBrightness(colours[k], k < 2 ? top : bottom);
    // A fully black line is not drawn, but the cursor still moves on below so that later lines
    // keep their places.
    if (top != 0 || bottom != 0) {
      Matrix moved;
      MatrixTranslateLocal(&moved, effectMatrix, {position.x, cursor, position.z});
      Matrix combined;
      MatrixMultiplyAffine(&combined, moved, postMatrix);
      CopyMatrixAffine(&text.transform, combined);
      const TextRef ref =
          text.FormatToPool(data.kWideInsertFormat, {std::u16string_view(line.text)});
      text.DrawElementText(colours, ref, justify, font, lineHeight, size.x,
                           data.kUseDefaultLineSpacing, *style);
    }
    cursor += lineHeight;
  }
  // The cursor now stands below the last line; the extra heightM delays the restart by one plain
  // line's height.
  if (y > cursor + heightM) scrollOffset = data.kCreditsReset;
}

}  // namespace game
