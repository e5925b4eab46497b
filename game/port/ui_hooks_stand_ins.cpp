/*
 * Gives the port's UI hooks bodies that do no work. A call names what is absent through
 * NotBuiltYet, then answers neutrally: false for the yes-or-no questions, and no change to the
 * menus and elements, whose parameters are left unread.
 */
#include "game/foundation/not_built_yet.h"
#include "game/port/ui_hooks.h"

namespace game {

bool HudActive() {
  NotBuiltYet("port", "g_hudActive");
  return false;
}

bool VisualiserHudActive() {
  NotBuiltYet("port", "g_visualiserMenuState");
  return false;
}

bool IsButtonGlyphToken(const char16_t* /*text*/, size_t /*length*/) {
  NotBuiltYet("port", "IsButtonGlyphToken");
  return false;
}

void InjectVisualiserMenuItem(UIMenu& /*menu*/) { NotBuiltYet("port", "InjectVisualiserMenuItem"); }
void RemoveHiddenOptionRows(UIMenu& /*menu*/) { NotBuiltYet("port", "RemoveHiddenOptionRows"); }

bool ShouldHideText(const TextElement& /*element*/) {
  NotBuiltYet("port", "ShouldHideText");
  return false;
}

// The id goes back unchanged, so the title prompt keeps its own text.
int32_t SubstituteTitlePromptText(int32_t textRef) {
  NotBuiltYet("port", "SubstituteTitlePromptText");
  return textRef;
}

void BeginElementTextDraw(const TextElement& /*element*/) {
  NotBuiltYet("port", "text-draw hooks");
}
void EndElementTextDraw() { NotBuiltYet("port", "text-draw hooks"); }

void ApplyOptionsItem(UIMenu& /*menu*/) { NotBuiltYet("port", "ApplyOptionsItem"); }

}  // namespace game
