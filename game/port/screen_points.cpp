/*
 * Passes each screen-manager event on to the port's music, options, label and mouse code in a
 * fixed order, keeping no state of its own.
 */
#include "game/port/screen_points.h"

#include "game/port/menu_mouse_hooks.h"
#include "game/port/music_hooks.h"
#include "game/port/options_menu.h"
#include "game/port/port_services.h"
#include "game/port/prompt_labels.h"
#include "game/port/ui_hooks.h"
#include "game/script/screen_manager.h"

namespace game {

void OnScreenUpdateStart(ScreenManager& screens) {
  LogShownVisualiserMenu();
  MusicFrameHook();
  // Outside the running state the mouse state is reset every frame, not just once on leaving it.
  if (screens.state != ScreenState::kRunning) MenuMouseResetHook();
}

void OnScreenRunningFrame(ScreenManager& screens) {
  StepPromptLabels();
  KeepGraphicsPageFocus();
  MenuMouseUpdateHook(screens);
}

bool OnScreenMessagePosted(ScreenManager& /*screens*/, std::string_view name) {
  // The options handler sees only the names the music handler did not take.
  return HandleSelectMusic(name) || HandleOptionsMessage(name);
}

void OnScreenChangeStart() {
  NoteScreenChangeStart();
  MenuMouseScreenChangingHook();
}

void OnScreenChangeNamed(std::string_view scriptName) {
  NoteScreenNamed(scriptName);
  NoteMusicScreen(scriptName);
}

void OnScreenChangeEnd(std::string_view currentScript) {
  NoteScreenChangeEnd(currentScript);
  MenuMouseScreenChangedHook(currentScript);
}

}  // namespace game
