#include "game/port/screen_points.h"

#include "game/port/options_menu.h"
#include "game/port/prompt_labels.h"
#include "game/port/ui_hooks.h"
#include "game/script/screen_manager.h"

namespace game {

void OnScreenUpdateStart(ScreenManager& /*screens*/) { LogShownVisualiserMenu(); }

void OnScreenRunningFrame(ScreenManager& /*screens*/) {
  StepPromptLabels();
  KeepGraphicsPageFocus();
}

bool OnScreenMessagePosted(ScreenManager& /*screens*/, std::string_view name) {
  return HandleSelectMusic(name) || HandleOptionsMessage(name);
}

void OnScreenChangeStart() { NoteScreenChangeStart(); }

void OnScreenChangeNamed(std::string_view scriptName) { NoteScreenNamed(scriptName); }

void OnScreenChangeEnd(std::string_view currentScript) { NoteScreenChangeEnd(currentScript); }

}  // namespace game
