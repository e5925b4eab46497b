/*
 * Defines entry points of the UI and the screen manager that do no work beyond a NotBuiltYet call
 * naming them, while UI and Screens return real global objects.
 */
#include "game/foundation/not_built_yet.h"
#include "game/script/ui_system.h"

namespace game {
namespace {

constexpr std::string_view kScript = "script";

UISystem g_uiSystem;
ScreenManager g_screenManager;

}  // namespace

UISystem& UI() { return g_uiSystem; }
ScreenManager& Screens() { return g_screenManager; }

void UISystem::Init(loom::gpu::D3DDevice*) { NotBuiltYet(kScript, "UISystem::Init"); }
void UISystem::Frame() { NotBuiltYet(kScript, "UISystem::Frame"); }
void FlushUIDrawList(UISystem&) { NotBuiltYet(kScript, "FlushUIDrawList"); }

int32_t ScreenManager::PostMessage(std::string_view, float, float) {
  NotBuiltYet(kScript, "ScreenManager::PostMessage");
  // Zero tells the caller that the message was not queued.
  return 0;
}

void CallScriptGlobal(uint32_t) { NotBuiltYet(kScript, "CallScriptGlobal"); }

}  // namespace game
