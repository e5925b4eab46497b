/*
 * Loads, steps and draws a bar with a title and the chosen item's text. Each change of selection
 * measures the new text again, because Render places both texts from titleWidth and valueWidth
 * together. The bar's quads are placed again only while the geometry is marked dirty, but they are
 * submitted on each render, before the texts. Both texts go through the shared text renderer,
 * whose transform is set before each draw.
 */
#include "game/ui/spinner_element.h"

#include <lua.hpp>
#include <string>

#include "game/audio/sound_instance.h"
#include "game/flow/game_instance.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/port/ui_hooks.h"
#include "game/script/script_message.h"
#include "game/ui/display_text.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_draw_list.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

// Moves the position back by the share h of the size for justify 1, by the whole size for 2, and
// not at all otherwise. With x = 100, a width of 40 and h = 0.5, the corner lies at 80, 60 or 100.
Vector3 AnchoredCorner(const UIElement& element, float h) {
  Vector3 corner = element.position;
  if (element.justify == 1) {
    corner = {corner.x - h * element.size.x, corner.y - h * element.size.y,
              corner.z - h * element.size.z};
  } else if (element.justify == 2) {
    corner = {corner.x - element.size.x, corner.y - element.size.y, corner.z - element.size.z};
  }
  return corner;
}

// The translation is applied within effectMatrix, and postMatrix comes after both.
Matrix WorldAt(const UIElement& element, const Vector3& origin) {
  Matrix moved;
  MatrixTranslateLocal(&moved, element.effectMatrix, origin);
  Matrix world;
  MatrixMultiplyAffine(&world, moved, element.postMatrix);
  return world;
}

}  // namespace

void SpinnerElement::LoadFromTable(lua_State* state) {
  const md::ModuleData& data = md::Data();
  LoadTextStyleFromTable(titleSelected, state, "title_selected");
  LoadTextStyleFromTable(titleDeselected, state, "title_deselected");
  LoadTextStyleFromTable(valueSelected, state, "variable_selected");
  LoadTextStyleFromTable(valueDeselected, state, "variable_deselected");
  if (GetTableFieldType(state, "text_info") == kLuaFieldTable) {
    lua_pushstring(state, "text_info");
    // The nested table now lies on top of the stack, so the getters below read from it. The pop
    // afterwards brings the element's own table back for the fields that follow.
    lua_rawget(state, -2);
    textFont = GetTableInt(state, "font");
    textOffsetY = GetTableFloat(state, "offset");
    textHeight = GetTableFloat(state, "height");
    titleRef = GetTableInt(state, "text");
    lua_pop(state, 1);
  } else {
    LOOM_LOG_WARN("game", "a spinner's table has no text_info table: its text keeps the defaults");
  }
  // Without a number the player is -1, which makes HandleMessage accept any pad.
  player =
      GetTableFieldType(state, "player") == kLuaFieldNumber ? GetTableInt(state, "player") : -1;
  // The items must exist before MeasureSelectedText runs further down, which gives 0 for an empty
  // list.
  BuildItemsFromTable(state);
  endSize = GetTableFloat(state, "end_size");
  const float h = data.kUIHalf;
  const Vector3 corner = AnchoredCorner(*this, h);
  const float width = size.x;
  // Each end is endSize * h wide and the line fills width - endSize between them. With h = 0.5, a
  // width of 300 and an endSize of 40, that is 20 + 260 + 20.
  LoadQuadFromTable(leftEndQuad, state, "menu_end_l", corner, endSize * h, endSize);
  LoadQuadFromTable(lineQuad, state, "menu_double_line",
                    {corner.x + endSize * h, corner.y, corner.z}, width - endSize, endSize);
  LoadQuadFromTable(rightEndQuad, state, "menu_end_r",
                    {corner.x + endSize * h + width - endSize, corner.y, corner.z}, endSize * h,
                    endSize);
  for (UIQuad* quad : {&leftEndQuad, &lineQuad, &rightEndQuad}) quad->renderState = renderState;
  // Without a selected colour the bar keeps the element's own colours when selected.
  selectedColours = cornerColours;
  if (GetTableFieldType(state, "selected_colour") == kLuaFieldString) {
    ParseQuadColours(selectedColours, GetTableString(state, "selected_colour"));
  }
  titleWidth = Text().MeasureTextById(titleRef, 0, textHeight, data.kUseDefaultLineSpacing);
  valueWidth = 0.0f;
  valueWidth = MeasureSelectedText();
  // Comes last because it paints the three quads with selectedColours, which must be settled by
  // then.
  SetSelected(true);
}

float SpinnerElement::MeasureSelectedText() const {
  if (items == nullptr || itemCount <= 0) return 0.0f;
  // The call's result serves as the width of the selected text at this height.
  return GetSelectedValue(textHeight);
}

// The base class changes the selection; this override exists to keep valueWidth in step with it.
void SpinnerElement::SelectByValue(int32_t value) {
  UIMenu::SelectByValue(value);
  valueWidth = MeasureSelectedText();
}

// The quads are recoloured at once, while the text styles follow the selected mark at the next
// render.
void SpinnerElement::SetSelected(bool flag) {
  selected = flag ? 1 : 0;
  const std::array<uint32_t, 4>& colours = flag ? selectedColours : cornerColours;
  for (UIQuad* quad : {&leftEndQuad, &lineQuad, &rightEndQuad}) quad->SetColours(colours);
}

void SpinnerElement::HandleMessage(const ScriptMessage& message) {
  if (selected == 0) return;
  if (player != -1 && message.pad != static_cast<float>(player)) return;
  const md::ModuleData& data = md::Data();
  const std::string_view name = message.Name();
  int32_t next = selection;
  if (name == data.kSpinnerDecrement) {
    // Stepping back stops at the first item and never wraps. Leaving here also skips the option
    // change and the sound.
    if (selection <= 0) return;
    next = selection - 1;
  } else if (name == data.kSpinnerIncrement) {
    // When TakePendingSelect returns true the step wraps: with three items, selection 2 goes to 0.
    // Otherwise it stops at the last item. A list of fewer than two items yields 0 here and still
    // plays the sound.
    if (TakePendingSelect(*this)) {
      next = itemCount < 2 || selection >= itemCount - 1 ? 0 : selection + 1;
    } else if (selection < itemCount - 1) {
      next = selection + 1;
    } else {
      return;
    }
  } else {
    return;
  }
  // The selection is stored first, since both the measuring and ApplyOptionsItem work on this
  // element.
  selection = next;
  valueWidth = MeasureSelectedText();
  ApplyOptionsItem(*this);
  PlayMenuMoveSound();
}

void SpinnerElement::Render() {
  const md::ModuleData& data = md::Data();
  const float h = data.kUIHalf;
  if ((dirty & kDirtyGeometry) != 0) {
    Vector3 origin = position;
    if (justify == 1) {
      origin = {origin.x - h * size.x, origin.y - h * size.y, origin.z - h * size.z};
    } else if (justify == 2) {
      origin = {origin.x - size.x, origin.y - size.y, origin.z - size.z};
    }
    const auto& corners = QuadCorners();
    // The lambda captures origin by reference, so each shift of origin.x between the calls moves
    // the next quad along the bar.
    auto place = [&](UIQuad& quad, float width) {
      const Matrix world = WorldAt(*this, origin);
      for (size_t k = 0; k < 4; ++k) {
        Vector3 placed;
        TransformPoint(&placed, world, {corners[k].x * width, corners[k].y * endSize, 0.0f});
        quad.vertices[k].x = placed.x;
        quad.vertices[k].y = placed.y;
        quad.vertices[k].z = placed.z;
      }
    };
    place(leftEndQuad, endSize * h);
    origin.x += endSize * h;
    place(lineQuad, size.x - endSize);
    origin.x += size.x - endSize;
    place(rightEndQuad, endSize * h);
  }
  RecordElementBounds(*this, 0, 6);
  UIDrawList& list = DrawList();
  list.Add(leftEndQuad);
  list.Add(lineQuad);
  list.Add(rightEndQuad);

  TextRenderer& text = Text();
  // The shift is proportional to the combined width of title and value, so a longer value moves
  // the title too.
  const Vector3 titleOffset{data.kSpinnerTitleShift * (titleWidth + valueWidth), textOffsetY, 0.0f};
  // Applies the offsets in the order given, each within the space left by the one before, then
  // hands the result to the text renderer.
  auto setTransform = [&](std::initializer_list<Vector3> offsets) {
    Matrix moved = effectMatrix;
    for (const Vector3& offset : offsets) MatrixTranslateLocalInPlace(&moved, offset);
    Matrix world;
    MatrixMultiplyAffine(&world, moved, postMatrix);
    CopyMatrixAffine(&text.transform, world);
  };
  setTransform({titleOffset, position});
  const TextStyle& title = selected != 0 ? titleSelected : titleDeselected;
  text.DrawElementText(title.vertexColours, titleRef, 0, textFont, textHeight,
                       data.kSpinnerBoxWidth, data.kUseDefaultLineSpacing, title.renderState);
  const UIMenuItem* item = SelectedItem();
  // With no item selected, the bar and title are already drawn and only the value is left out.
  if (item == nullptr) return;
  TextRef ref = item->textRef;
  // A reference of -1 marks an item that carries its own text, which is expanded and put into the
  // text pool on each render.
  if (ref == -1) {
    const std::u16string expanded = FormatDisplayText(std::string_view(item->text.data()));
    ref = text.FormatToPool(u"%ls", {std::u16string_view(expanded)});
  }
  // The value starts after the title's width plus a gap that grows with the text height. The
  // shared titleOffset keeps the two on one line.
  setTransform(
      {titleOffset, position, {data.kSpinnerItemGap * textHeight + titleWidth, 0.0f, 0.0f}});
  const TextStyle& value = selected != 0 ? valueSelected : valueDeselected;
  text.DrawElementText(value.vertexColours, ref, 0, textFont, textHeight, data.kSpinnerBoxWidth,
                       data.kUseDefaultLineSpacing, value.renderState);
}

}  // namespace game
