/*
 * Adapts the game's menus and prompt texts to the port as they are parsed and drawn. Parsing can
 * swap a Visualiser menu for a three-row one with a music item, and that menu is remembered so
 * HandleSelectMusic can later recognise a press on it. Text drawing is bracketed by
 * BeginElementTextDraw and EndElementTextDraw, which set and clear the element whose box is
 * recorded. Screen changes feed the title, HUD and Visualiser HUD flags that the prompt rules
 * read.
 */
#include "game/port/ui_hooks.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "game/module_data.h"
#include "game/port/element_bounds.h"
#include "game/port/element_refs.h"
#include "game/port/text_ids.h"
#include "game/port/visualiser_menu.h"
#include "game/ui/text_element.h"
#include "game/ui/text_renderer.h"
#include "game/ui/ui_element_manager.h"
#include "game/ui/ui_menu.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

constexpr std::array<std::u16string_view, 14> kButtonGlyphTokens = {
    u"{A}",  u"{B}",  u"{X}",  u"{Y}",  u"{DP}",    u"{LT}",   u"{RT}",
    u"{LB}", u"{RB}", u"{LS}", u"{RS}", u"{START}", u"{BACK}", u"{J}",
};

constexpr std::string_view kTitleScreenScript = "Main\\TitleScreen.lua";
constexpr std::string_view kVisualiserHudScript = "Ingame\\Hud_Visualiser.lua";
constexpr std::array<std::string_view, 6> kHudScripts = {
    "Ingame\\Hud.lua",        "Ingame\\Hud_2p.lua",      "Ingame\\GetReady.lua",
    "Ingame\\Hud_Casual.lua", "Ingame\\GetReady_2p.lua", kVisualiserHudScript,
};

constexpr int32_t kTitlePromptText = text_ids::kTitlePrompt;
constexpr int32_t kPressAnyKeyText = text_ids::kPressAnyKey;
constexpr int32_t kSelectMusicText = text_ids::kSelectMusic;
constexpr int32_t kSelectMusicValue = 32767;
// Rows in the rebuilt menu. HandleSelectMusic tests the same count, and it expects the music item
// at index 1.
constexpr int32_t kBeforeMusicItems = 3;
// Visualiser texts logged at most, for the whole run.
constexpr size_t kMaxLoggedTexts = 64;

bool InOpenPopup(const UIElement* element) {
  return PopupOpen() && ElementInLayer(ElementManager().popupLayer, element);
}

// The closing item of the Visualiser menus that get the music item, or -1.
int32_t MusicMenuClosingItem(const UIMenu& menu) {
  if (menu.items == nullptr) return -1;
  const UIMenuItem* items = menu.items.get();
  using text_ids::kQuit;
  using text_ids::kResume;
  using text_ids::kVisualiserMenu;
  // The count is tested before the labels, so items[6] is never read from a two-row array.
  if (menu.itemCount == 2 &&
      ((items[0].textRef == kVisualiserMenu[0] && items[1].textRef == kVisualiserMenu[1]) ||
       (items[0].textRef == kResume && items[1].textRef == kQuit))) {
    return 1;
  }
  if (menu.itemCount == 7 && items[0].textRef == kResume && items[6].textRef == kQuit) return 6;
  return -1;
}

}  // namespace

VisualiserMenuState& VisualiserMenu() {
  static VisualiserMenuState* const state = new VisualiserMenuState;
  return *state;
}

bool VisualiserHudActive() { return VisualiserMenu().visualiserHudActive.load(); }

// Matches the whole token with its braces: {LB} passes, while LB or {LB}A does not. The length
// counts char16_t units, and null text is no token.
bool IsButtonGlyphToken(const char16_t* text, size_t length) {
  if (text == nullptr) return false;
  const std::u16string_view token(text, length);
  return std::find(kButtonGlyphTokens.begin(), kButtonGlyphTokens.end(), token) !=
         kButtonGlyphTokens.end();
}

bool IsTitleScreenScript(std::string_view name) { return name == kTitleScreenScript; }
bool IsHudScript(std::string_view name) {
  return std::find(kHudScripts.begin(), kHudScripts.end(), name) != kHudScripts.end();
}

void InjectVisualiserMenuItem(UIMenu& menu) {
  if (!IsVisualiserActive()) return;
  VisualiserMenuState& state = VisualiserMenu();
  LogMenuItems(menu, "parsed");
  state.lastParsedMenu = &menu;
  // A seven-row pause menu gives 6 here and becomes resume, Select Music, quit; a two-row one
  // gives 1 and keeps both its rows around the new one.
  const int32_t closing = MusicMenuClosingItem(menu);
  if (closing < 0) return;
  std::unique_ptr<UIMenuItem[]> items(new (std::nothrow) UIMenuItem[kBeforeMusicItems]);
  if (items == nullptr) return;
  items[0] = menu.items[0];
  // Starts as a copy of the first row, so fields not set below, such as enabled, hold that row's
  // values.
  items[1] = menu.items[0];
  items[1].textRef = kSelectMusicText;
  items[1].value = kSelectMusicValue;
  // Has to be copied before the move below, which frees the old array.
  items[2] = menu.items[static_cast<size_t>(closing)];
  menu.items = std::move(items);
  menu.itemCount = kBeforeMusicItems;
  // A selection past the three items would read outside them.
  menu.selection = std::clamp(menu.selection, 0, kBeforeMusicItems - 1);
  state.injectedMenu = &menu;
}

// Drops two rows when all seven text ids match in order; otherwise the menu stays as it is. The
// array keeps its seven slots and only the count shrinks.
void RemoveHiddenOptionRows(UIMenu& menu) {
  if (menu.itemCount != 7 || menu.items == nullptr) return;
  UIMenuItem* items = menu.items.get();
  const auto matches = [items](const std::array<int32_t, 7>& ids) {
    for (size_t i = 0; i < ids.size(); ++i) {
      if (items[i].textRef != ids[i]) return false;
    }
    return true;
  };
  if (matches(text_ids::kSettingsMenu)) {
    // Rows 4 to 6 move to 2 to 4, dropping rows 2 and 3. The ranges overlap, which std::copy
    // allows because the destination starts before the source.
    std::copy(items + 4, items + 7, items + 2);
  } else if (matches(text_ids::kConsolePauseMenu)) {
    // Here rows 5 and 6 move to 3 and 4, so the old rows 3 and 4 go.
    std::copy(items + 5, items + 7, items + 3);
  } else {
    return;
  }
  menu.itemCount = 5;
}

// With a popup open, prompts inside its layer stay visible and those outside it are hidden.
bool ShouldHideText(const TextElement& element) {
  if (GamepadConnected() || HudActive()) return false;
  if (!text_ids::IsControllerPrompt(element.textRef)) return false;
  if (!PopupOpen()) return true;
  return !ElementInLayer(ElementManager().popupLayer, &element);
}

int32_t SubstituteTitlePromptText(int32_t textRef) {
  if (textRef == kTitlePromptText && TitleScreenActive() && !GamepadConnected()) {
    return kPressAnyKeyText;
  }
  return textRef;
}

bool IsClickablePromptText(const TextElement& element) {
  return text_ids::IsClickablePrompt(element.textRef) &&
         (InOpenPopup(&element) || VisualiserHudActive());
}

void BeginElementTextDraw(const TextElement& element) {
  // A prompt the mouse can press records its box from the text the renderer lays out now.
  if (IsClickablePromptText(element)) SetCurrentTextTarget(&element, &Text().transform);
  if (!IsVisualiserActive()) return;
  VisualiserMenuState& state = VisualiserMenu();
  const uint32_t id = static_cast<uint32_t>(element.textRef);
  if (state.loggedTextIds.size() > kMaxLoggedTexts || state.loggedTextIds.contains(id)) return;
  state.loggedTextIds.insert(id);
  LOOM_LOG_DEBUG("core", "FWK: Visualiser text {:X} object {:08X} popup {} flag688 {}", id,
                 reinterpret_cast<uintptr_t>(&element), InOpenPopup(&element) ? 1 : 0,
                 element.visible);
}

void EndElementTextDraw() { SetCurrentTextTarget(nullptr, nullptr); }

void LogMenuItems(const UIMenu& menu, std::string_view tag) {
  std::string items;
  // A null array shows no rows, and a longer menu is cut at twelve to bound the line.
  const int32_t shown = menu.items != nullptr ? std::min(menu.itemCount, 12) : 0;
  for (int32_t i = 0; i < shown; ++i) {
    const UIMenuItem& item = menu.items[static_cast<size_t>(i)];
    items += fmt::format(" [{:X} v{:X} f{}]", static_cast<uint32_t>(item.textRef),
                         static_cast<uint32_t>(item.value), item.enabled);
  }
  LOOM_LOG_DEBUG("core", "FWK: Visualiser menu {:08X} {} count {} sel {}:{}",
                 reinterpret_cast<uintptr_t>(&menu), tag, menu.itemCount, menu.selection, items);
}

void LogShownVisualiserMenu() {
  VisualiserMenuState& state = VisualiserMenu();
  if (state.lastParsedMenu == nullptr || state.lastParsedMenu == state.lastShownMenu) return;
  // The stored pointer is only dereferenced after this test finds it in a live layer. Until then
  // lastShownMenu stays unchanged, so a later call tries again.
  if (!ElementInLiveLayers(state.lastParsedMenu)) return;
  state.lastShownMenu = state.lastParsedMenu;
  LogMenuItems(*state.lastShownMenu, "shown");
}

bool HandleSelectMusic(std::string_view name) {
  VisualiserMenuState& state = VisualiserMenu();
  if (state.injectedMenu == nullptr || name != md::Data().kMessageNext) return false;
  // Liveness is checked before the menu is read, and a menu that has left the layers is forgotten.
  if (!IsVisualiserActive() || !ElementInLiveLayers(state.injectedMenu)) {
    state.injectedMenu = nullptr;
    return false;
  }
  const UIMenu& menu = *state.injectedMenu;
  // Count, text id and selection together identify the music row; any other row returns false and
  // keeps the menu remembered.
  if (menu.itemCount != kBeforeMusicItems || menu.items == nullptr ||
      menu.items[1].textRef != kSelectMusicText || menu.selection != 1) {
    return false;
  }
  OpenMusicPicker();
  return true;
}

void NoteScreenChangeStart() {
  SetTitleScreenActive(false);
  SetHudActive(false);
}

void NoteScreenNamed(std::string_view scriptName) {
  VisualiserMenu().visualiserHudActive.exchange(scriptName == kVisualiserHudScript);
}

// From the screen current once the change ran: a first update that switched on to another
// screen has raised that screen's flags, which the change it interrupted must not undo.
void NoteScreenChangeEnd(std::string_view currentScript) {
  SetTitleScreenActive(IsTitleScreenScript(currentScript));
  SetHudActive(IsHudScript(currentScript));
}

}  // namespace game
