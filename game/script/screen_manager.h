// game/script/screen_manager.h: the screen cycle (enter, transition in, running, transition
// out, leave) of the current screen script, and the queue of messages posted to it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/script/script_message.h"

namespace game {

enum class ScreenState : uint32_t {
  kEnter = 0,
  kTransitionIn = 1,
  kRunning = 2,
  kTransitionOut = 3,
  kLeave = 4,
};

class ScreenManager {
 public:
  static constexpr uint32_t kQueueCapacity = 64;

  void Init();
  // Queues a message. A full queue drops it; a name of 32 characters or more, or a post from
  // a thread other than the game's main thread, is refused with a warning. Returns 1 when
  // queued, else 0.
  int32_t PostMessage(std::string_view name, float pad, float data);
  // One frame of the screen cycle; the caller holds the UI lock.
  void Update();
  // A screen change through the transitions; also closes a shown popup.
  void SetNextScreen(std::string_view name);
  // A screen change at once: the old screen gets no transition out and no Exit.
  void SwitchScreen(std::string_view name);
  // Loads nextScreen as the current screen and runs its first update.
  void LoadScreen();

  std::array<ScriptMessage, kQueueCapacity> messages{};
  uint32_t messageCount = 0;
  ScreenState state = ScreenState::kEnter;
  uint8_t restartEffects = 0;
  float timer = 0.0f;
  float inTime = 0.0f;
  float outTime = 0.0f;
  std::string nextScreen;
  std::string currentScreen;

 private:
  void Leave();
  bool Enter();
};

// g_screenManager.
ScreenManager& Screens();

// Calls the global named by entry `index` of the module's event-name table, protected, under
// the UI lock (the frame tick calls it outside the UI frame). An index past the table does
// nothing.
void CallScriptGlobal(uint32_t index);

// The per-element timer and effect records the element lists step once a frame.
struct TransitionTimer {
  float value = 0.0f;
  float limit = 0.0f;  // 0: unbounded
  uint32_t unused = 0;
  uint8_t direction = 0;  // 0 counts down
  uint8_t pad[3] = {};
  uint32_t endMode = 0;  // 0 restart, 1 reverse, 2 stop
};
static_assert(sizeof(TransitionTimer) == 20);

void StepTransitionTimer(TransitionTimer& timer);

}  // namespace game
