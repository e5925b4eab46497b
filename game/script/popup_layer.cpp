/*
 * Runs a popup script through enter, running and exit, driven by one state number that Update
 * advances. SetScriptName makes the layer active, RunScript rewinds the cycle and loads the
 * script, and SetPendingScript moves it to the exit. The exit ends by clearing the elements,
 * switching the layer off and, if a screen was named, asking for it.
 */
#include "game/script/popup_layer.h"

#include <lua.hpp>

#include "game/port/port_services.h"
#include "game/script/screen_manager.h"
#include "game/script/script_system.h"
#include "game/script/ui_system.h"
#include "game/ui/ui_element_manager.h"

namespace game {
namespace {

PopupLayer g_popupLayer;

}  // namespace

PopupLayer& Popup() { return g_popupLayer; }

// After an earlier popup the state is still 4, so RunScript has to come before the next Update,
// which would otherwise go straight to the exit branch.
void PopupLayer::SetScriptName(std::string_view name) {
  active = 1;
  scriptName = name;
}

void PopupLayer::RunScript() {
  // Cleared before the script runs, so durations its main chunk sets are kept.
  timer = 0.0f;
  inTime = 0.0f;
  outTime = 0.0f;
  state = 0;
  restartEffects = 0;
  // A popup covers the screen: the port's music pauses under it.
  NoteMusicScreen(scriptName);
  Scripts().RunFile(scriptName);
}

void PopupLayer::SetPendingScript(std::string_view name) {
  pendingScript = name;
  state = 3;
  restartEffects = 1;
}

void PopupLayer::Update() {
  if (active == 0) {
    return;
  }
  ScriptSystem& scripts = Scripts();
  ElementList& list = ElementManager().popupLayer;
  const float dt = FrameTime().dt;
  // Called before the switch reads the state, so a close requested in here begins its exit in this
  // same call.
  scripts.CallGlobal(scriptName, "GlobalUpdate", PushUIFrameTime, true);
  if (restartEffects != 0) {
    list.RestartTimers();
    restartEffects = 0;
  }
  switch (state) {
    case 0:
      // The popup's enter leaves its list alone: a popup opened over another keeps its
      // elements until the layer is cleared.
      UI().inputEnabled = 1;
      // On failure the state stays 0 and the next Update tries again.
      if (!scripts.CallGlobal(scriptName, "PopupInit")) {
        return;
      }
      state = 1;
      [[fallthrough]];
    case 1:
      timer += dt;
      // The clamp makes the equality test below dependable: with inTime 0.25, a timer reaching
      // 0.256 is cut to 0.25 and the enter ends.
      if (inTime < timer) timer = inTime;
      list.Update(0);
      if (timer == inTime) {
        restartEffects = 1;
        timer = 0.0f;
        state = 2;
      }
      return;
    case 2:
      list.Update(1);
      scripts.CallGlobal(scriptName, "PopupUpdate", PushUIFrameTime);
      return;
    case 3:
      timer += dt;
      if (outTime < timer) timer = outTime;
      list.Update(2);
      if (timer != outTime) {
        return;
      }
      timer = 0.0f;
      state = 4;
      restartEffects = 1;
      [[fallthrough]];
    case 4: {
      ElementManager().ClearPopupLayer();
      scripts.CallGlobal(scriptName, "PopupExit");
      active = 0;
      // The screen under the popup shows again.
      NoteMusicScreen(Screens().currentScreen);
      if (!pendingScript.empty()) {
        const std::string next = pendingScript;
        Screens().SetNextScreen(next);
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace game
