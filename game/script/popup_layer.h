// game/script/popup_layer.h: a popup script shown over the current screen, with its own
// elements, transitions and script functions. While it is active it owns the UI: new elements,
// lookups and messages go to it, and the screen's own Update is not called.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace game {

class PopupLayer {
 public:
  void SetScriptName(std::string_view name);
  // Resets the cycle and runs the popup script's main chunk.
  void RunScript();
  // Closes the popup; `name` (empty for none) is the screen to go to once it has gone.
  void SetPendingScript(std::string_view name);
  // One frame of the popup's cycle; the caller holds the UI lock.
  void Update();

  uint32_t state = 0;  // as ScreenState
  uint8_t restartEffects = 0;
  uint8_t active = 0;
  float timer = 0.0f;
  float inTime = 0.0f;
  float outTime = 0.0f;
  std::string scriptName;
  std::string pendingScript;
};

// g_popupLayer.
PopupLayer& Popup();

}  // namespace game
