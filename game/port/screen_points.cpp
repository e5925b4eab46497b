#include "game/port/screen_points.h"

#include "game/port/menu_mouse_hooks.h"
#include "game/script/screen_manager.h"

namespace game {

void OnScreenUpdateStart(ScreenManager& screens) {
  if (screens.state != ScreenState::kRunning) MenuMouseResetHook();
}

void OnScreenRunningFrame(ScreenManager& screens) { MenuMouseUpdateHook(screens); }

bool OnScreenMessagePosted(ScreenManager& /*screens*/, std::string_view /*name*/) { return false; }

void OnScreenChangeStart() { MenuMouseScreenChangingHook(); }

void OnScreenChangeNamed(std::string_view /*scriptName*/) {}

void OnScreenChangeEnd(std::string_view currentScript) {
  MenuMouseScreenChangedHook(currentScript);
}

}  // namespace game
