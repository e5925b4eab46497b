// The Buttons library: the screen scripts build their elements ("buttons") from tables and then
// move, recolour, show, select and measure them by the id AddButton gave. An id is looked up in
// the active layer only; a wrong argument type, an unknown id or an element of the wrong type
// does nothing and returns nothing, so a getter yields nil.
#include <algorithm>
#include <array>
#include <cstring>
#include <lua.hpp>
#include <string>

#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/script/binding_args.h"
#include "game/script/options_rows.h"
#include "game/script/script_libraries.h"
#include "game/script/script_system.h"
#include "game/ui/display_text.h"
#include "game/ui/list_menu_element.h"
#include "game/ui/spinner_element.h"
#include "game/ui/text_element.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_element_manager.h"
#include "game/ui/ui_menu.h"
#include "game/ui/wide_text.h"

namespace game {
namespace {

// Texts a script hands over for measuring are cut to this many bytes.
constexpr size_t kMeasureBufferBytes = 64;

// The id goes through a signed int and back to unsigned, so the -1 that AddButton gives on failure
// is looked up as 4294967295.
UIElement* ElementArg(lua_State* state) {
  if (!IsNumberArg(state, 1)) return nullptr;
  return ElementManager().FindElement(static_cast<uint32_t>(IntArg(state, 1)));
}

// The type id is compared before the cast, since a static_cast to the wrong element class would
// not be caught.
TextElement* TextElementArg(lua_State* state) {
  UIElement* element = ElementArg(state);
  if (element == nullptr || element->typeId != kTextElementType) return nullptr;
  return static_cast<TextElement*>(element);
}

// List menus and spinners are both handled through UIMenu, so the selection bindings accept either
// one.
UIMenu* MenuArg(lua_State* state) {
  UIElement* element = ElementArg(state);
  if (element == nullptr ||
      (element->typeId != kListMenuElementType && element->typeId != kSpinnerElementType)) {
    return nullptr;
  }
  return static_cast<UIMenu*>(element);
}

// A text element's effect slot from argument 2: 0 or 1 and holding an effect, else null.
TextElement* TextEffectArgs(lua_State* state, int32_t* slot) {
  // The slot may already be written when null is returned, so callers read it only after a
  // non-null result.
  if (!IsNumberArg(state, 1) || !IsNumberArg(state, 2)) return nullptr;
  TextElement* text = TextElementArg(state);
  if (text == nullptr) return nullptr;
  *slot = IntArg(state, 2);
  // IntArg has truncated the number by now: 1.9 passes as slot 1 and -0.5 as slot 0.
  if (*slot != 0 && *slot != 1) return nullptr;
  if (text->textEffects[static_cast<size_t>(*slot)] == nullptr) return nullptr;
  return text;
}

// The measuring bindings all take their spacing from here, so their results agree with one
// another.
float DefaultSpacing() { return md::Data().kUseDefaultLineSpacing; }

// Gives the script the new element's id, or -1 when the table has no type or no element could be
// made. An argument that is not a table yields nothing at all, so a script can meet both nil and
// -1.
int AddButton(lua_State* state) {
  if (!IsTableArg(state, 1)) return 0;
  // The loaders read the table at the top of the stack, so extra arguments are dropped first.
  lua_settop(state, 1);
  if (GetTableFieldType(state, "type") == kLuaFieldNil) {
    lua_pushnumber(state, -1);
    return 1;
  }
  const int32_t type = GetTableInt(state, "type");
  // A negative type is refused before the cast, which would turn -2 into 4294967294.
  UIElement* element =
      type >= 0 ? ElementManager().CreateElement(static_cast<uint32_t>(type)) : nullptr;
  if (element == nullptr) {
    lua_pushnumber(state, -1);
    return 1;
  }
  // The common properties are loaded before the element's own, and OnElementCreated runs last,
  // when both loaders have finished.
  element->LoadCommonProperties(state, static_cast<uint32_t>(type));
  element->LoadFromTable(state);
  OnElementCreated(*element, static_cast<uint32_t>(type), state);
  // The id is pushed as a signed value because IntArg saturates at 2147483647. An id of 0xFFFFFFFE
  // goes out as -2 and comes back intact, where 4294967294 would come back as another id.
  lua_pushnumber(state, static_cast<double>(static_cast<int32_t>(element->id)));
  return 1;
}

// A number selects a text by reference and a string is stored as literal text. lua_isstring
// accepts both, so the exact type is tested afterwards; the string "12" is therefore a literal,
// not reference 12.
int SetText(lua_State* state) {
  if (!IsNumberArg(state, 1) || lua_isstring(state, 2) == 0) return 0;
  TextElement* text = TextElementArg(state);
  if (text == nullptr) return 0;
  if (IsNumberArg(state, 2)) {
    text->textRef = IntArg(state, 2);
    // Clearing the key drops an earlier literal, so the element never holds a reference and a
    // literal together.
    text->displayKey.fill('\0');
    return 0;
  }
  size_t length = 0;
  const char* literal = lua_tolstring(state, 2, &length);
  // The literal buffer holds 47 characters; a longer text is cut rather than refused.
  text->displayKey.fill('\0');
  // One byte less than the array is copied at most, so the zero fill above always leaves a
  // terminator.
  std::memcpy(text->displayKey.data(), literal, std::min(length, text->displayKey.size() - 1));
  text->textRef = -1;
  return 0;
}

int SetPosition(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsNumberArg(state, 2) || !IsNumberArg(state, 3)) return 0;
  UIElement* element = ElementArg(state);
  if (element == nullptr) return 0;
  // A missing depth means 0, not the depth the element had before.
  const float depth = IsNumberArg(state, 4) ? FloatArg(state, 4) : 0.0f;
  element->position = {FloatArg(state, 2), FloatArg(state, 3), depth};
  // The bit is added with |= so that other changes already marked on the element are kept.
  element->dirty |= kDirtyGeometry;
  return 0;
}

int SetSize(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsNumberArg(state, 2) || !IsNumberArg(state, 3)) return 0;
  UIElement* element = ElementArg(state);
  if (element == nullptr) return 0;
  element->size = {FloatArg(state, 2), FloatArg(state, 3), 0.0f};
  element->dirty |= kDirtyGeometry;
  return 0;
}

// All four arguments must be numbers; a numeric string in any place makes the call return nothing.
int MeasureTextHeight(lua_State* state) {
  for (int i = 1; i <= 4; ++i) {
    if (!IsNumberArg(state, i)) return 0;
  }
  const float height = Text().CountLinesById(IntArg(state, 1), IntArg(state, 2), FloatArg(state, 3),
                                             FloatArg(state, 4), DefaultSpacing());
  lua_pushnumber(state, height);
  return 1;
}

int MeasureText(lua_State* state) {
  // lua_isstring is also true for a number, which the branch below takes as a text reference
  // rather than as digits to measure.
  if (lua_isstring(state, 1) == 0 || !IsNumberArg(state, 2) || !IsNumberArg(state, 3)) return 0;
  TextRef ref = 0;
  if (IsNumberArg(state, 1)) {
    ref = IntArg(state, 1);
  } else {
    // A string is a display-text template, expanded into this frame's text pool.
    const std::u16string expanded = FormatDisplayText(lua_tostring(state, 1));
    // The text is passed as the argument of %ls and not as the format, so a percent sign in it is
    // not read as a conversion.
    ref = Text().FormatToPool(u"%ls", {std::u16string_view(expanded)});
  }
  lua_pushnumber(
      state, Text().MeasureTextById(ref, IntArg(state, 2), FloatArg(state, 3), DefaultSpacing()));
  return 1;
}

// A number here is converted to its digits by lua_tolstring: 12 is measured as "12", whereas
// MeasureText would look up text 12.
int MeasureString(lua_State* state) {
  if (lua_isstring(state, 1) == 0 || !IsNumberArg(state, 2) || !IsNumberArg(state, 3)) return 0;
  size_t length = 0;
  const char* text = lua_tolstring(state, 1, &length);
  // Measured as it stands (no template expansion), cut to the 63 characters the buffer holds.
  const std::u16string wide =
      WidenUtf8(std::string_view(text, std::min(length, kMeasureBufferBytes - 1)));
  lua_pushnumber(state, Text().MeasureText(wide.c_str(), IntArg(state, 2), FloatArg(state, 3),
                                           DefaultSpacing()));
  return 1;
}

int SetTextureRegion(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsNumberArg(state, 2) || !IsTableArg(state, 3)) return 0;
  UIElement* element = ElementArg(state);
  if (element == nullptr) return 0;
  // The region is checked before it is used as an index; as with effect slots, fractions are
  // truncated first.
  const int32_t region = IntArg(state, 2);
  if (region != 0 && region != 1) return 0;
  lua_settop(state, 3);
  ApplyTextureRegionFromTable(element->textureRegions[static_cast<size_t>(region)], state);
  element->dirty |= kDirtyTexture;
  return 0;
}

int GetSelection(lua_State* state) {
  UIMenu* menu = MenuArg(state);
  if (menu == nullptr) return 0;
  // The hook runs before the value is fetched, so a change it makes to the menu would show in the
  // result.
  OnSelectionRead(*menu);
  lua_pushnumber(state, menu->GetSelectedItemValue());
  return 1;
}

// The number is an item's value, the same kind GetSelection returns, so a selection can be saved
// and restored with the pair.
int SetSelection(lua_State* state) {
  if (!IsNumberArg(state, 2)) return 0;
  UIMenu* menu = MenuArg(state);
  if (menu == nullptr) return 0;
  menu->SelectByValue(IntArg(state, 2));
  return 0;
}

// Only a real boolean is accepted: nil or 0 as the third argument leaves the item as it was
// instead of disabling it.
int SetItemFlag(lua_State* state) {
  if (!IsNumberArg(state, 2) || !IsBooleanArg(state, 3)) return 0;
  UIMenu* menu = MenuArg(state);
  if (menu == nullptr) return 0;
  menu->SetItemEnabled(IntArg(state, 2), lua_toboolean(state, 3) != 0 ? 1 : 0);
  return 0;
}

// A script can tell false, a disabled item, from nil, which means the id did not name a menu.
int GetSelectedItemFlag(lua_State* state) {
  UIMenu* menu = MenuArg(state);
  if (menu == nullptr) return 0;
  lua_pushboolean(state, menu->IsSelectedItemEnabled() ? 1 : 0);
  return 1;
}

// Works on an element of any type, unlike SetSelection, which picks an item inside a menu.
int SetSelected(lua_State* state) {
  if (!IsBooleanArg(state, 2)) return 0;
  UIElement* element = ElementArg(state);
  if (element == nullptr) return 0;
  element->SetSelected(lua_toboolean(state, 2) != 0);
  return 0;
}

int SetVisible(lua_State* state) {
  if (!IsBooleanArg(state, 2)) return 0;
  UIElement* element = ElementArg(state);
  if (element == nullptr) return 0;
  // The flag is stored directly and no dirty bit is set, unlike the setters for position, size and
  // colour.
  element->visible = lua_toboolean(state, 2) != 0 ? 1 : 0;
  return 0;
}

int AddEffect(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsTableArg(state, 2)) return 0;
  UIElement* element = ElementArg(state);
  if (element == nullptr) return 0;
  // AddEffectFromTable is given only the state, so the table must be on top of the stack.
  lua_settop(state, 2);
  element->AddEffectFromTable(state);
  return 0;
}

int ResetTextEffect(lua_State* state) {
  int32_t slot = 0;
  if (TextElement* text = TextEffectArgs(state, &slot)) text->ClearEffect(slot);
  return 0;
}

// Does not go through TextEffectArgs, so the number is neither limited to 0 and 1 nor required to
// name a filled slot before SelectEffect gets it.
int SetActiveTextEffect(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsNumberArg(state, 2)) return 0;
  if (TextElement* text = TextElementArg(state)) text->SelectEffect(IntArg(state, 2));
  return 0;
}

int CompleteTextEffect(lua_State* state) {
  int32_t slot = 0;
  if (TextElement* text = TextEffectArgs(state, &slot)) text->PrimeEffect(slot);
  return 0;
}

// Returns true or false for a slot that holds an effect and nothing for an empty one, so nil must
// not be read as still running.
int IsTextEffectDone(lua_State* state) {
  int32_t slot = 0;
  TextElement* text = TextEffectArgs(state, &slot);
  if (text == nullptr) return 0;
  lua_pushboolean(state, text->IsEffectFinished(slot) ? 1 : 0);
  return 1;
}

// The exact string test refuses numbers, which lua_tostring would otherwise convert in place on
// the stack.
int SetColour(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsStringArg(state, 2)) return 0;
  UIElement* element = ElementArg(state);
  if (element == nullptr) return 0;
  ParseQuadColours(element->cornerColours, lua_tostring(state, 2));
  element->dirty |= kDirtyColour;
  return 0;
}

// The strings are the names scripts call, so changing one breaks the scripts that use it, while
// the C++ functions can be renamed freely.
constexpr Binding kButtonsBindings[] = {
    {"AddButton", AddButton},
    {"SetText", SetText},
    {"SetPosition", SetPosition},
    {"SetSize", SetSize},
    {"MeasureTextHeight", MeasureTextHeight},
    {"MeasureText", MeasureText},
    {"MeasureString", MeasureString},
    {"SetTextureRegion", SetTextureRegion},
    {"GetSelection", GetSelection},
    {"SetSelection", SetSelection},
    {"SetItemFlag", SetItemFlag},
    {"GetSelectedItemFlag", GetSelectedItemFlag},
    {"SetSelected", SetSelected},
    {"SetVisible", SetVisible},
    {"AddEffect", AddEffect},
    {"ResetTextEffect", ResetTextEffect},
    {"SetActiveTextEffect", SetActiveTextEffect},
    {"CompleteTextEffect", CompleteTextEffect},
    {"IsTextEffectDone", IsTextEffectDone},
    {"SetColour", SetColour},
};

}  // namespace

// Returns 0 because it leaves no result on the stack for its caller; the bindings are reached
// through the name "Buttons".
int OpenButtonsLibrary(lua_State* state) {
  RegisterBindings(state, "Buttons", kButtonsBindings);
  return 0;
}

}  // namespace game
