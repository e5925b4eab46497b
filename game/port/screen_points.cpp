#include "game/port/screen_points.h"

#include "game/script/screen_manager.h"

namespace game {

void OnScreenUpdateStart(ScreenManager& /*screens*/) {}

void OnScreenRunningFrame(ScreenManager& /*screens*/) {}

bool OnScreenMessagePosted(ScreenManager& /*screens*/, std::string_view /*name*/) { return false; }

void OnScreenChangeStart() {}

void OnScreenChangeNamed(std::string_view /*scriptName*/) {}

void OnScreenChangeEnd(std::string_view /*currentScript*/) {}

}  // namespace game
