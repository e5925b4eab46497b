/*
 * Owns the UIElementManager that Elements() returns and defines the list and layer operations,
 * each of which passes its own name to NotBuiltYet and touches no element itself.
 */
#include "game/foundation/not_built_yet.h"
#include "game/ui/element_manager.h"

namespace game {
namespace {
constexpr std::string_view kUI = "ui";
// Callers of Elements() get a reference to this one object, so they share its state; it lives
// until static destruction.
UIElementManager g_uiElementManager;
}  // namespace

UIElementManager& Elements() { return g_uiElementManager; }

void ElementList::Update(uint32_t) { NotBuiltYet(kUI, "ElementList::Update"); }
void ElementList::DispatchMessage(const ScriptMessage&) {
  NotBuiltYet(kUI, "ElementList::DispatchMessage");
}
bool ElementList::RestartEffects() {
  NotBuiltYet(kUI, "ElementList::RestartEffects");
  return false;
}
void ElementList::Prune() { NotBuiltYet(kUI, "ElementList::Prune"); }
void ElementList::Clear() { NotBuiltYet(kUI, "ElementList::Clear"); }
void ElementList::Reset() { NotBuiltYet(kUI, "ElementList::Reset"); }
void UIElementManager::ClearPopupLayer() { NotBuiltYet(kUI, "UIElementManager::ClearPopupLayer"); }
void UIElementManager::RenderLayers() { NotBuiltYet(kUI, "UIElementManager::RenderLayers"); }

}  // namespace game
