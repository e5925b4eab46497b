/*
 * Turns the items table of a script into an array of menu rows and keeps the selection as an index
 * into it. Searches by value take the first matching row. Reads of the selected row go through
 * SelectedItem, which gives null for an empty menu or an index out of range, so callers fall back
 * to 0, 0.0 or false.
 */
#include "game/ui/ui_menu.h"

#include <algorithm>
#include <cstring>
#include <lua.hpp>
#include <string>

#include "game/audio/sound_instance.h"
#include "game/flow/game_instance.h"
#include "game/foundation/lua_table.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/port/ui_hooks.h"
#include "game/ui/text_renderer.h"

namespace game {
namespace {

template <size_t N>
void CopyBounded(std::array<char, N>& out, const std::string& text) {
  // Zero filling and copying at most N - 1 bytes keep the text terminated; longer text is cut by
  // bytes, not by characters.
  out.fill('\0');
  std::memcpy(out.data(), text.data(), std::min(text.size(), N - 1));
}

}  // namespace

UIMenu::~UIMenu() = default;

void UIMenu::BuildItemsFromTable(lua_State* state) {
  // Reset before the type check, so a table without items leaves an empty menu instead of the
  // previous rows.
  selection = 0;
  itemCount = 0;
  items.reset();
  if (GetTableFieldType(state, "items") != kLuaFieldTable) return;
  const md::ModuleData& data = md::Data();
  lua_pushstring(state, "items");
  lua_rawget(state, -2);
  const int n = static_cast<int>(lua_objlen(state, -1));
  items = std::make_unique<UIMenuItem[]>(static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(state, -1, i);
    UIMenuItem& item = items[static_cast<size_t>(i - 1)];
    item = UIMenuItem{};
    switch (GetTableFieldType(state, "text")) {
      case kLuaFieldString:
        CopyBounded(item.text, GetTableString(state, "text"));
        // -1 marks a row that carries its own text; GetSelectedValue then measures item.text
        // instead of looking up an id.
        item.textRef = -1;
        break;
      case kLuaFieldNumber:
        item.textRef = GetTableInt(state, "text");
        break;
      default:
        item.textRef = 0;
        break;
    }
    item.value = GetTableInt(state, "value");
    item.extraHeight = GetTableFloat(state, data.kMenuItemExtraKey);
    if (GetTableFieldType(state, data.kMenuItemSubTextKey) == kLuaFieldString) {
      CopyBounded(item.subText, GetTableString(state, data.kMenuItemSubTextKey));
    }
    if (GetTableFieldType(state, data.kMenuItemFlagsKey) == kLuaFieldTable) {
      item.flagBits = 1;
      lua_pushlstring(state, data.kMenuItemFlagsKey.data(), data.kMenuItemFlagsKey.size());
      lua_rawget(state, -2);
      const int flags = static_cast<int>(lua_objlen(state, -1));
      // The word has bits 1..31; entries past them are not read.
      for (int j = 1; j <= std::min(flags, 31); ++j) {
        lua_rawgeti(state, -1, j);
        // Entry j sets bit j, and bit 0 only tells that the table was there: {true, false, true}
        // gives 1 + 2 + 8 = 11. Lua counts the number 0 as true.
        if (lua_toboolean(state, -1) != 0) item.flagBits |= 1u << j;
        lua_pop(state, 1);
      }
      lua_pop(state, 1);
    }
    item.enabled = 1;
    lua_pop(state, 1);
    ++itemCount;
  }
  // Both calls take the whole menu, so they wait until every row is filled and counted.
  InjectVisualiserMenuItem(*this);
  RemoveHiddenOptionRows(*this);
  lua_pop(state, 1);
}

const UIMenuItem* UIMenu::SelectedItem() const {
  if (items == nullptr || selection < 0 || selection >= itemCount) return nullptr;
  return &items[static_cast<size_t>(selection)];
}

void UIMenu::SelectByValue(int32_t value) {
  for (int32_t i = 0; i < itemCount; ++i) {
    if (items[static_cast<size_t>(i)].value == value) {
      // Without a match the selection stays where it was.
      selection = i;
      return;
    }
  }
}

int32_t UIMenu::GetSelectedItemValue() const {
  const UIMenuItem* item = SelectedItem();
  return item != nullptr ? item->value : 0;
}

void UIMenu::SetItemEnabled(int32_t value, uint8_t enabled) {
  for (int32_t i = 0; i < itemCount; ++i) {
    if (items[static_cast<size_t>(i)].value == value) {
      items[static_cast<size_t>(i)].enabled = enabled;
      return;
    }
  }
}

bool UIMenu::IsSelectedItemEnabled() const {
  const UIMenuItem* item = SelectedItem();
  return item != nullptr && item->enabled != 0;
}

// The index is stored unchecked; SelectedItem does the range test at each read.
void UIMenu::SelectItem(int32_t index) { selection = index; }

float UIMenu::GetSelectedValue(float textSize) const {
  const UIMenuItem* item = SelectedItem();
  if (item == nullptr) return 0.0f;
  TextRenderer& text = Text();
  if (item->textRef != -1) {
    return text.MeasureTextById(item->textRef, 0, textSize, md::Data().kUseDefaultLineSpacing);
  }
  // A key of 32 characters or more is measured whole.
  const std::u16string wide = WidenUtf8(std::string_view(item->text.data()).substr(0, 47));
  return text.MeasureText(wide.c_str(), 0, textSize, md::Data().kUseDefaultLineSpacing);
}

void PlayMenuMoveSound() {
  const float volume =
      GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer)).save.soundVolume;
  PlaySound(Game(), md::Data().kMoveSoundIndex, false, 0, 0, volume);
}

}  // namespace game
