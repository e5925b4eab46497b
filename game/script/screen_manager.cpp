/*
 * Takes the current screen script through enter, transition in, running, transition out and leave
 * as Update is called. SetNextScreen starts the way out: once outTime has passed, Leave calls
 * Exit, and LoadScreen runs the next script's file and its first Update at once. SwitchScreen goes
 * straight to LoadScreen. PostMessage only fills a queue, which Update hands out and empties in
 * the running state. The state, the timer and the queue live in one global manager and carry over
 * between frames.
 */
#include "game/script/screen_manager.h"

#include <lua.hpp>

#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/port/screen_points.h"
#include "game/script/popup_layer.h"
#include "game/script/script_system.h"
#include "game/script/ui_lock.h"
#include "game/script/ui_system.h"
#include "game/ui/ui_element_manager.h"
#include "runtime/kernel/system_api.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

ScreenManager g_screenManager;

}  // namespace

ScreenManager& Screens() { return g_screenManager; }

void ScreenManager::Init() {
  messageCount = 0;
  state = ScreenState::kEnter;
  restartEffects = 0;
  timer = 0.0f;
  inTime = 0.0f;
  outTime = 0.0f;
}

int32_t ScreenManager::PostMessage(std::string_view name, float pad, float data) {
  if (loom::kernel::GetCurrentThreadId() != MainThreadId()) {
    LOOM_LOG_WARN("script", "The message {} was posted off the main thread; it is dropped", name);
    return 0;
  }
  // A 31-character name still fits, since the 32nd byte of the slot is needed for the terminator.
  if (name.size() >= ScriptMessage::kNameCapacity) {
    LOOM_LOG_WARN("script", "The message name {} is longer than 31 characters; it is dropped",
                  name);
    return 0;
  }
  // When the hook returns true the message ends here and takes no slot in the queue.
  if (OnScreenMessagePosted(*this, name)) {
    return 0;
  }
  if (messageCount >= kQueueCapacity) {
    return 0;
  }
  ScriptMessage& slot = messages[messageCount];
  // string_view::copy writes no terminator; the zeros filled in here provide it and wipe the name
  // of an earlier message.
  slot.name.fill('\0');
  name.copy(slot.name.data(), name.size());
  slot.pad = pad;
  slot.data = data;
  ++messageCount;
  return 1;
}

bool ScreenManager::Enter() {
  ScriptSystem& scripts = Scripts();
  // A copy: Init can switch screens, which replaces currentScreen while it runs.
  const std::string script = currentScreen.empty() ? md::Data().kInitScriptName : currentScreen;
  timer = 0.0f;
  UI().inputEnabled = 1;
  ElementManager().screenLayer.DeleteAll();
  // A failed Init skips PostInit, and either failure makes the whole result false.
  return scripts.CallGlobal(script, "Init") && scripts.CallGlobal(script, "PostInit");
}

void ScreenManager::Leave() {
  const std::string script = currentScreen.empty() ? md::Data().kInitScriptName : currentScreen;
  ElementManager().screenLayer.Clear();
  // Exit is called before LoadScreen, which replaces currentScreen and runs the next script's file
  // over the same Lua globals.
  Scripts().CallGlobal(script, "Exit");
  LoadScreen();
}

void ScreenManager::Update() {
  ScriptSystem& scripts = Scripts();
  ElementList& screenList = ElementManager().screenLayer;
  PopupLayer& popup = Popup();
  const float dt = FrameTime().dt;
  const std::string script = currentScreen.empty() ? md::Data().kInitScriptName : currentScreen;

  OnScreenUpdateStart(*this);
  // This call comes before the state switch, so it is made in every state, even ahead of Init; a
  // script without GlobalUpdate is no error.
  scripts.CallGlobal(script, "GlobalUpdate", PushUIFrameTime, true);
  if (restartEffects != 0) {
    screenList.RestartTimers();
    restartEffects = 0;
  }
  switch (state) {
    case ScreenState::kEnter:
      // On failure the state stays kEnter, so the next Update goes through the whole of Enter
      // again.
      if (!Enter()) {
        return;
      }
      state = ScreenState::kTransitionIn;
      [[fallthrough]];
    case ScreenState::kTransitionIn:
      screenList.Update(0);
      timer += dt;
      // With inTime 0.5 and dt 0.25 the timer reads 0.25, 0.5, then 0.75: the compare is strict,
      // so the third update ends the transition. The update that entered the screen counts as the
      // first.
      if (timer > inTime) {
        timer = 0.0f;
        restartEffects = 1;
        state = ScreenState::kRunning;
        LOOM_LOG_INFO("script", "screen running: {}", script);
      }
      return;
    case ScreenState::kRunning: {
      OnScreenRunningFrame(*this);
      bool failed = false;
      // messageCount is read again on each pass, so a message posted by a handler is still handled
      // in this frame if the queue has room.
      for (uint32_t i = 0; i < messageCount && i < kQueueCapacity; ++i) {
        const ScriptMessage message = messages[i];
        // Asked anew for each message: if a popup becomes active during one message, the next goes
        // to the popup.
        const bool popupActive = popup.active != 0;
        (popupActive ? ElementManager().popupLayer : screenList).DispatchMessage(message);
        const bool ok = scripts.CallGlobal(popupActive ? popup.scriptName : script,
                                           popupActive ? "PopupMessage" : "Message",
                                           [&message](lua_State* state) {
                                             lua_pushstring(state, message.name.data());
                                             lua_pushnumber(state, message.pad);
                                             lua_pushnumber(state, message.data);
                                             return 3;
                                           });
        if (!ok) {
          failed = true;
          break;
        }
      }
      // After a failed handler this also drops the messages that were still waiting.
      messageCount = 0;
      // An active popup holds back the screen's own Update and the step of its elements.
      if (failed || popup.active != 0) {
        return;
      }
      scripts.CallGlobal(script, "Update", PushUIFrameTime);
      screenList.Update(1);
      return;
    }
    case ScreenState::kTransitionOut:
      screenList.Update(2);
      timer += dt;
      if (timer > outTime) {
        timer = 0.0f;
        state = ScreenState::kLeave;
        restartEffects = 1;
      }
      return;
    case ScreenState::kLeave:
      Leave();
      return;
  }
}

void ScreenManager::SetNextScreen(std::string_view name) {
  // currentScreen keeps its old value until LoadScreen, so the old script still gets its
  // transition out and Exit.
  nextScreen = name;
  state = ScreenState::kTransitionOut;
  restartEffects = 1;
  Popup().SetPendingScript({});
}

void ScreenManager::SwitchScreen(std::string_view name) {
  nextScreen = name;
  currentScreen = name;
  LoadScreen();
}

void ScreenManager::LoadScreen() {
  OnScreenChangeStart();
  state = ScreenState::kEnter;
  currentScreen = nextScreen;
  OnScreenChangeNamed(currentScreen);
  // A new screen numbers its elements from 0, and a switch leaves none of the old ones behind.
  ElementManager().screenLayer.Reset();
  // CallGlobal uses the script name only for reports, so the file has to run first to put its
  // functions in the globals that Update then calls.
  Scripts().RunFile(currentScreen);
  Update();
  OnScreenChangeEnd(currentScreen);
}

void CallScriptGlobal(uint32_t index) {
  const auto& names = md::Data().kScriptEventNames;
  if (index >= names.size()) {
    return;
  }
  UILockGuard lock;
  Scripts().CallGlobal(Screens().currentScreen, names[index]);
}

void StepTransitionTimer(TransitionTimer& timer) {
  const float dt = FrameTime().dt;
  timer.value = timer.direction == 0 ? timer.value - dt : timer.value + dt;
  // With no limit neither end is checked, so a timer that counts down goes below zero.
  if (timer.limit == 0.0f) {
    return;
  }
  // Past limit 1.0, a value of 1.1 becomes 0 in mode 0, becomes 1.0 and turns downwards in mode 1,
  // and is held at 1.0 in mode 2. The extra 0.1 is dropped.
  if (timer.value > timer.limit) {
    switch (timer.endMode) {
      case 0:
        timer.value = 0.0f;
        break;
      case 1:
        timer.value = timer.limit;
        timer.direction = 0;
        break;
      case 2:
        timer.value = timer.limit;
        break;
      default:
        break;
    }
  } else if (timer.value < 0.0f) {
    timer.value = 0.0f;
    // At the lower end mode 2 rests at zero; the other modes turn upwards.
    if (timer.endMode != 2) {
      timer.direction = 1;
    }
  }
}

}  // namespace game
