/*
 * Builds a scrolling vertical menu from a script table, moves its selection on pad messages and
 * draws each row as three frame quads plus text. The selected row sits -rowOffset pitches below
 * the element's y, and scrollOffset is the distance the list still has to glide, which the step
 * methods add to and Update runs down. Update also pulls the rows' x positions after the selected
 * one through slides, which Render reads. LoadFromTable has to come first: it creates slides and
 * the frame corners that Render places anew for each row.
 */
#include "game/ui/list_menu_element.h"

#include <algorithm>
#include <lua.hpp>
#include <string>

#include "game/audio/sound_instance.h"
#include "game/flow/game_instance.h"
#include "game/foundation/float_convert.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/port/ui_hooks.h"
#include "game/script/script_message.h"
#include "game/ui/display_text.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"

namespace game {
namespace {

constexpr int32_t kFollowModeLoaded = 1;
// Set by BUTTON_NEXT and BUTTON_BACK; until the next load the rows then take the selected row's x
// at once.
constexpr int32_t kFollowModeChosen = 2;

// Whole rows that fit the box: a height of 300 with a pitch of 40 gives 7. Extra item heights are
// not counted.
int32_t VisibleRows(const ListMenuElement& menu) {
  // A pitch of 0 saturates: every row counts as visible.
  return FloatToInt32Saturated(menu.size.y / menu.rowPitch);
}

// The colour of the key when it is a non-empty string, otherwise the element's own colours.
void LoadColours(lua_State* state, const char* key, const std::array<uint32_t, 4>& fallback,
                 std::array<uint32_t, 4>& out) {
  const std::string text =
      GetTableFieldType(state, key) == kLuaFieldString ? GetTableString(state, key) : std::string();
  out = fallback;
  if (!text.empty()) ParseQuadColours(out, text);
}

// Expects the table on top of the stack and leaves it there: rawget swaps the pushed key for its
// value, and the pop removes that value.
void LoadStyle(lua_State* state, const char* key, UIRenderState& style) {
  lua_pushstring(state, key);
  lua_rawget(state, -2);
  ReadRenderStateFromTable(style, state);
  lua_pop(state, 1);
}

// A quad read from the table's texture-region key and placed at `at` (no transform).

// Red, green and blue of each corner set to the fade level of its edge; alpha kept.
std::array<uint32_t, 4> FadedTextColours(const std::array<uint32_t, 4>& colours, uint8_t top,
                                         uint8_t bottom) {
  // Only alpha survives from the input: with top 255 and bottom 128, 0x80336699 becomes 0x80FFFFFF
  // at corners 0 and 1 and 0x80808080 at corners 2 and 3.
  std::array<uint32_t, 4> out = colours;
  for (size_t k = 0; k < 4; ++k) {
    const uint32_t level = k < 2 ? top : bottom;
    out[k] = (out[k] & 0xFF000000u) | level << 16 | level << 8 | level;
  }
  return out;
}

// Keeps the hue, unlike the text colours: each channel is multiplied by level / 255 and rounded
// down, so 128 at level 127 gives 63.
uint32_t ScaleColour(uint32_t colour, uint32_t level) {
  const uint32_t r = ((colour >> 16) & 0xFF) * level / 255u;
  const uint32_t g = ((colour >> 8) & 0xFF) * level / 255u;
  const uint32_t b = (colour & 0xFF) * level / 255u;
  return (colour & 0xFF000000u) | r << 16 | g << 8 | b;
}

}  // namespace

ListMenuElement::ListMenuElement() = default;

uint8_t ComputeRowFade(const ListMenuElement& menu, float y) {
  const md::ModuleData& data = md::Data();
  const float top = menu.position.y;
  const float bottom = menu.position.y + menu.size.y;
  const float pitch = menu.rowPitch;
  if (y < top) {
    // Falls from 1 at the top edge to 0 one pitch above it: with a top of 100 and a pitch of 40, y
    // = 90 gives 0.75.
    const float t = (pitch + (y - top)) / pitch;
    if (!(t >= 0.0f)) return 0;  // below 0, or a pitch of 0
    return static_cast<uint8_t>(FloatToInt32Saturated(t * data.kRowFadeAlphaScale) & 0xFF);
  }
  if (y <= bottom) return 255;
  const float t = (y - bottom) / pitch;
  // Here t grows with the distance, so the scaled value is taken from 255. The negated test also
  // catches a NaN y, which fails both comparisons above.
  if (!(t <= data.kRowFadeLimit)) return 0;
  return static_cast<uint8_t>(255 - (FloatToInt32Saturated(t * data.kRowFadeAlphaScale) & 0xFF));
}

// Reads position, size, justify, cornerColours and renderState without setting them, so they must
// hold their loaded values before the call.
void ListMenuElement::LoadFromTable(lua_State* state) {
  const md::ModuleData& data = md::Data();
  movedThisFrame = 0;
  LoadColours(state, "selected_colour", cornerColours, selectedColours);
  LoadColours(state, "item_selected", cornerColours, disabledSelectedColours);
  LoadColours(state, "item_deselected", cornerColours, disabledColours);
  rowPitch = GetTableFloat(state, "row_spacing");
  endSize = GetTableFloat(state, "end_size");
  player =
      GetTableFieldType(state, "player") == kLuaFieldNumber ? GetTableInt(state, "player") : -1;
  // The nested table goes on top of the stack so that the same helpers read its keys; the pop
  // brings the element's table back for the reads that follow.
  if (GetTableFieldType(state, "font") == kLuaFieldTable) {
    lua_pushstring(state, "font");
    lua_rawget(state, -2);
    font = GetTableInt(state, "font");
    textOffsetY = GetTableFloat(state, "offset");
    LoadColours(state, "colour", cornerColours, textColours);
    textHeight = GetTableFloat(state, "height");
    LoadStyle(state, "item_selected", textStates[0]);
    LoadStyle(state, "item_deselected", textStates[1]);
    LoadStyle(state, "locked_selected", textStates[2]);
    LoadStyle(state, "locked_deselected", textStates[3]);
    if (GetTableFieldType(state, "extra_state") == kLuaFieldTable) {
      LoadStyle(state, "extra_state", textStates[4]);
    }
    lua_pop(state, 1);
  }
  subTextOffset = {GetTableFloat(state, "text_offset_x"), GetTableFloat(state, "text_offset_y"),
                   GetTableFloat(state, "text_offset_z")};
  rowOffset = 0;
  scrollOffset = 0.0f;
  followMode = kFollowModeLoaded;
  BuildItemsFromTable(state);
  const float delay = GetTableFloat(state, "slide_delay");
  // Sized by itemCount, so the items have to be built first. Each row gets its own copy of the
  // delay to spend.
  slides = std::make_unique<ItemSlide[]>(static_cast<size_t>(std::max(itemCount, 0)));
  for (int32_t i = 0; i < itemCount; ++i) slides[static_cast<size_t>(i)] = {delay, position.x};

  const float h = data.kUIHalf;
  const float width = size.x;
  float edge = 0.0f;
  // The element's x is the frame's left edge in case 0, its right edge in case 2 and its middle
  // otherwise. With a width of 400 and kUIHalf at 0.5, edge is 0, -400 or -200 and textOffsetX is
  // 200, -200 or 0, the frame's middle each time.
  switch (justify) {
    case 0:
      edge = 0.0f;
      textOffsetX = h * width;
      break;
    case 2:
      edge = -width;
      textOffsetX = -(h * width);
      break;
    default:
      edge = -(h * width);
      textOffsetX = 0.0f;
      break;
  }
  LoadQuadFromTable(leftEndQuad, state, "menu_end_l", {edge, 0.0f, 0.0f}, endSize * h, endSize);
  LoadQuadFromTable(lineQuad, state, "menu_double_line", {edge + endSize * h, 0.0f, 0.0f},
                    width - endSize, endSize);
  LoadQuadFromTable(rightEndQuad, state, "menu_end_r",
                    {edge + endSize * h + width - endSize, 0.0f, 0.0f}, endSize * h, endSize);
  for (UIQuad* quad : {&leftEndQuad, &lineQuad, &rightEndQuad}) quad->renderState = renderState;
  // Kept relative to the row's origin. Render adds the row's place to these, so reusing the three
  // quads from row to row accumulates no offset.
  const UIQuad* homes[3] = {&leftEndQuad, &lineQuad, &rightEndQuad};
  for (size_t q = 0; q < 3; ++q) {
    for (size_t k = 0; k < 4; ++k) {
      const UIVertex& v = homes[q]->vertices[k];
      quadHomeCorners[q][k] = {v.x, v.y, v.z};
    }
  }
  highlightEffect.SetCapacity(64);
  highlightEffect.rateA = data.kTextEffectE1;
  highlightEffect.rateB = data.kListHighlightFade;
  highlightEffect.rateC = data.kListHighlightSwell;
}

void ListMenuElement::SelectPrevious() {
  const int32_t row = -rowOffset;
  --selection;
  if (row > 2 || selection < 2) {
    ++rowOffset;
  } else {
    if (VisibleRows(*this) < itemCount && selection >= 0) {
      scrollOffset += items[static_cast<size_t>(selection)].extraHeight;
    }
    // The selection keeps its line while its index falls, which alone would make the list jump by
    // a pitch. This cancels the jump, and Update turns it into a glide.
    scrollOffset += rowPitch;
  }
  highlightEffect.Clear();
}

void ListMenuElement::SelectNext() {
  const int32_t visible = VisibleRows(*this);
  // When the list is longer than the box, Render lifts the rows by the extra heights above the
  // selection. The row being left joins that sum, so its height is taken off here, while selection
  // still names it.
  if (visible < itemCount && selection >= 0 && selection < itemCount) {
    scrollOffset -= items[static_cast<size_t>(selection)].extraHeight;
  }
  const int32_t row = -rowOffset;
  ++selection;
  // The margin wraps as 32-bit words do: a box without rows to measure (0 / 0 saturates to the
  // lowest count) must not overflow.
  const int32_t lastMarginRow = static_cast<int32_t>(static_cast<uint32_t>(visible) - 3u);
  if (row < lastMarginRow || selection > itemCount - 3) {
    --rowOffset;
  } else {
    scrollOffset -= rowPitch;
  }
  highlightEffect.Clear();
}

void ListMenuElement::SelectItemByValue(int32_t value) {
  int32_t target = -1;
  for (int32_t i = 0; i < itemCount; ++i) {
    if (items[static_cast<size_t>(i)].value == value) {
      target = i;
      break;
    }
  }
  // No match leaves the menu as it was; among duplicates the first item wins.
  if (target < 0) return;
  while (selection > target && selection > 0) SelectPrevious();
  while (selection < target && selection < itemCount - 1) SelectNext();
  highlightEffect.Clear();
  // The steps leave a glide behind; dropping it shows the list already at its new place.
  scrollOffset = 0.0f;
}

void ListMenuElement::SelectByValue(int32_t value) { SelectItemByValue(value); }

void ListMenuElement::HandleMessage(const ScriptMessage& message) {
  // movedThisFrame is set by a wrap and cleared by Update. Without it a BUTTON_UP arriving in the
  // same frame after the wrapping BUTTON_UP_PRESS would step on: with 5 items, from 0 to 4 and
  // then to 3.
  if (selected == 0 || movedThisFrame != 0) return;
  if (player != -1 && static_cast<float>(player) != message.pad) return;
  const std::string_view name = message.Name();
  if (name == "BUTTON_UP_PRESS" || name == "BUTTON_DOWN_PRESS") {
    // A wrap needs an item to wrap to: on an empty menu the walk would never end.
    if (itemCount <= 0) return;
    if (name == "BUTTON_UP_PRESS" && selection == 0) {
      // The wrap walks through the step methods so that rowOffset and scrollOffset stay in line
      // with selection. A lone item moves nothing, yet still plays the sound and sets
      // movedThisFrame.
      if (itemCount != 1) {
        while (selection != itemCount - 1) SelectNext();
      }
    } else if (name == "BUTTON_DOWN_PRESS" && selection == itemCount - 1) {
      if (selection != 0) {
        while (selection != 0) SelectPrevious();
      }
    } else {
      return;
    }
    PlayMenuMoveSound();
    movedThisFrame = 1;
    return;
  }
  if (name == "BUTTON_UP") {
    if (selection > 0) {
      SelectPrevious();
      PlayMenuMoveSound();
    }
    return;
  }
  if (name == "BUTTON_DOWN") {
    if (selection < itemCount - 1) {
      SelectNext();
      PlayMenuMoveSound();
    }
    return;
  }
  if (name == "BUTTON_NEXT" || name == "BUTTON_BACK") followMode = kFollowModeChosen;
}

void ListMenuElement::Update(float dt) {
  const md::ModuleData& data = md::Data();
  highlightEffect.Update(dt);
  scrollOffset = scrollOffset - scrollOffset * dt * data.kScrollDecayRate;
  movedThisFrame = 0;
  if (itemCount < 2 || slides == nullptr || selection < 0 || selection >= itemCount) return;
  slides[static_cast<size_t>(selection)].x = position.x;
  const float speed = dt * data.kRowSlideSpeed;
  // In mode 1 a row that is off its neighbour's x first spends its delay, then closes in at
  // constant speed; min and max stop it exactly there, so the equality test can end the slide. The
  // delay is refilled only by a load, so later slides start without the wait.
  auto follow = [&](ItemSlide& row, const ItemSlide& neighbour) {
    if (followMode == 1) {
      if (row.x == neighbour.x) return;
      if (row.delay > 0.0f) {
        row.delay = std::max(row.delay - dt, 0.0f);
        return;
      }
      if (row.x < neighbour.x) {
        row.x = std::min(row.x + speed, neighbour.x);
      } else {
        row.x = std::max(row.x - speed, neighbour.x);
      }
    } else if (followMode == 2) {
      row.x = neighbour.x;
    }
  };
  // Both loops run outward from the selection, so each row follows a neighbour already moved this
  // frame.
  for (int32_t i = selection + 1; i < itemCount; ++i) {
    follow(slides[static_cast<size_t>(i)], slides[static_cast<size_t>(i - 1)]);
  }
  for (int32_t i = selection - 1; i >= 0; --i) {
    follow(slides[static_cast<size_t>(i)], slides[static_cast<size_t>(i + 1)]);
  }
}

void ListMenuElement::Render() {
  if (itemCount <= 0 || items == nullptr || slides == nullptr) return;
  const md::ModuleData& data = md::Data();
  TextRenderer& text = Text();
  const int32_t visible = VisibleRows(*this);
  float rowY = -(static_cast<float>(selection + rowOffset) * rowPitch) - scrollOffset;
  if (visible < itemCount) {
    for (int32_t i = 0; i < selection && i < itemCount; ++i) {
      rowY -= items[static_cast<size_t>(i)].extraHeight;
    }
  }
  UIQuad* quads[3] = {&leftEndQuad, &lineQuad, &rightEndQuad};
  auto drawText = [&](const Vector3& point, TextRef ref, int32_t justification,
                      const UIRenderState& state) {
    const std::array<uint32_t, 4> colours = FadedTextColours(
        textColours, ComputeRowFade(*this, point.y), ComputeRowFade(*this, point.y + textHeight));
    Matrix moved;
    MatrixTranslateLocal(&moved, effectMatrix, point);
    Matrix combined;
    MatrixMultiplyAffine(&combined, moved, postMatrix);
    CopyMatrixAffine(&text.transform, combined);
    text.DrawElementText(colours, ref, justification, font, textHeight, 0.0f,
                         data.kUseDefaultLineSpacing, state);
  };
  for (int32_t i = 0; i < itemCount; ++i) {
    const UIMenuItem& item = items[static_cast<size_t>(i)];
    const ItemSlide& slide = slides[static_cast<size_t>(i)];
    const bool isSelected = i == selection;
    for (size_t q = 0; q < 3; ++q) {
      for (size_t k = 0; k < 4; ++k) {
        const Vector3& home = quadHomeCorners[q][k];
        UIVertex& v = quads[q]->vertices[k];
        v.x = home.x + slide.x;
        v.y = home.y + (position.y + rowY);
        v.z = home.z + position.z;
      }
    }
    const std::array<uint32_t, 4>& frame =
        item.enabled != 0 ? (isSelected ? selectedColours : cornerColours)
                          : (isSelected ? disabledSelectedColours : disabledColours);
    // Taken after the corners are placed, because the fade depends on this row's y.
    const uint8_t topFade = ComputeRowFade(*this, leftEndQuad.vertices[0].y);
    const uint8_t bottomFade = ComputeRowFade(*this, leftEndQuad.vertices[2].y);
    for (UIQuad* quad : quads) {
      for (size_t k = 0; k < 4; ++k) quad->vertices[k].colour = frame[k];
    }
    // A row with both edges faded out is not drawn, but its bounds are still recorded and rowY
    // still advances, so later rows keep their places.
    if (topFade != 0 || bottomFade != 0) {
      for (UIQuad* quad : quads) {
        for (size_t k = 0; k < 4; ++k) {
          quad->vertices[k].colour = ScaleColour(frame[k], k < 2 ? topFade : bottomFade);
        }
        DrawList().Add(*quad);
      }
      if (item.subText[0] != '\0') {
        // Uses position.x and not slide.x, so the sub-text stays put while its row slides.
        const Vector3 point{position.x + subTextOffset.x, position.y + subTextOffset.y + rowY,
                            position.z + subTextOffset.z};
        const std::u16string expanded = FormatDisplayText(std::string_view(item.subText.data()));
        drawText(point, text.FormatToPool(u"%ls", {std::u16string_view(expanded)}), 0,
                 textStates[4]);
      }
      const Vector3 point{slide.x + textOffsetX, position.y + textOffsetY + rowY, position.z};
      TextRef ref = item.textRef;
      // -1 marks an item without a ready text reference. Its string is passed as an argument, so a
      // percent sign in it is not read as a format code.
      if (ref == -1) {
        const std::u16string expanded = FormatDisplayText(std::string_view(item.text.data()));
        ref = text.FormatToPool(u"%ls", {std::u16string_view(expanded)});
      }
      if (isSelected) text.textEffect = &highlightEffect;
      const UIRenderState& state =
          item.enabled != 0 ? textStates[isSelected ? 0 : 1] : textStates[isSelected ? 2 : 3];
      drawText(point, ref, 1, state);
    }
    RecordElementBounds(*this, i, 2);
    rowY += item.extraHeight + rowPitch;
  }
}

}  // namespace game
