// game/port/ui_hooks.h: the port's hooks in the UI: prompt texts hidden without a gamepad, the
// options menus' rows, the Visualiser's music item and the element boxes the mouse tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/port/port_services.h"

namespace game {

class UIElement;
class UIMenu;
class TextElement;

// g_hudActive and the Visualiser HUD flag of g_visualiserMenuState.
bool HudActive();
bool VisualiserHudActive();

bool IsButtonGlyphToken(const char16_t* text, size_t length);
void InjectVisualiserMenuItem(UIMenu& menu);
void RemoveHiddenOptionRows(UIMenu& menu);
bool ShouldHideText(const TextElement& element);
int32_t SubstituteTitlePromptText(int32_t textRef);
void BeginElementTextDraw(const TextElement& element);
void EndElementTextDraw();
void RecordElementBounds(const UIElement& element, int32_t index, int32_t kind);
void RecordElementPosition(float width, float height, int32_t alignment);
bool TakePendingSelect(const UIElement& element);
void ApplyOptionsItem(UIMenu& menu);

}  // namespace game
