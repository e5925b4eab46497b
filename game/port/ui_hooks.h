// game/port/ui_hooks.h: the port's hooks in the UI: button glyphs and controller prompts dropped
// without a gamepad, the title screen's prompt for any key, the Visualiser's music item and the
// menu rows the port hides, the options rows' changes, and the element boxes the mouse tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/port/port_services.h"

namespace game {

class UIElement;
class UIMenu;
class TextElement;

// The Visualiser's in-game HUD is the screen (the flag of g_visualiserMenuState).
bool VisualiserHudActive();

// One of the fourteen brace tokens that draw a controller button, compared whole.
bool IsButtonGlyphToken(const char16_t* text, size_t length);
// The Visualiser's closing menus get a Select Music item while the user's music is chosen.
void InjectVisualiserMenuItem(UIMenu& menu);
// Two seven-row menus of the game lose their rows with the text ids 111 and 10.
void RemoveHiddenOptionRows(UIMenu& menu);
bool ShouldHideText(const TextElement& element);
int32_t SubstituteTitlePromptText(int32_t textRef);
// Around the text of a text element being drawn.
void BeginElementTextDraw(const TextElement& element);
void EndElementTextDraw();
// Whether the text being drawn is a prompt the mouse can click: a clickable prompt id in an open
// popup's layer or on the Visualiser's HUD.
bool IsClickablePromptText(const TextElement& element);
void RecordElementBounds(const UIElement& element, int32_t index, int32_t kind);
void RecordElementPosition(float width, float height, int32_t alignment);
bool TakePendingSelect(const UIElement& element);
// After every selection change of a spinner: the port's rows apply the chosen value at once.
void ApplyOptionsItem(UIMenu& menu);

// Logs a Visualiser menu's items with `tag` ("parsed", "shown").
void LogMenuItems(const UIMenu& menu, std::string_view tag);

// The screen-change steps of the UI hooks: the flags go down as the change starts and up for the
// screen that is current once it has run.
void NoteScreenChangeStart();
void NoteScreenNamed(std::string_view scriptName);
void NoteScreenChangeEnd(std::string_view currentScript);
// At the start of every screen update: a menu parsed since the last look is logged once shown.
void LogShownVisualiserMenu();
// Before the options handling of a posted message: NEXT on the Select Music item opens the
// picker. True when the message must not be queued.
bool HandleSelectMusic(std::string_view name);

bool IsTitleScreenScript(std::string_view name);
bool IsHudScript(std::string_view name);

}  // namespace game
