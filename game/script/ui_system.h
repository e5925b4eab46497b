// game/script/ui_system.h: the script layer's services the game flow calls: the UI system's
// start-up and per-frame driver, the screen manager's message queue and the global script
// functions.
#pragma once

#include <cstdint>
#include <string_view>

namespace loom::gpu {
class D3DDevice;
}

namespace game {

class UISystem {
 public:
  // UI shaders, textures, font, script system, string table, the start-up script and the UI
  // data tables.
  void Init(loom::gpu::D3DDevice* device);
  // The UI and script frame, under the UI critical section.
  void Frame();

  // Set by the frame tick, consumed by the next Frame.
  uint8_t pendingSignIn = 0;
  uint8_t pendingControllerCheck = 0;
  uint32_t changedUserMask = 0;  // bit i for user i
};

// g_uiSystem.
UISystem& UI();

// Draws the UI draw list into the bound render target (loading frames only).
void FlushUIDrawList(UISystem& ui);

class ScreenManager {
 public:
  // Queues a message for the screen script when fewer than 64 are queued; otherwise drops it.
  int32_t PostMessage(std::string_view name, float pad, float data);
};

// g_screenManager.
ScreenManager& Screens();

// Calls the global script function named by entry `index` of the script layer's name table.
void CallScriptGlobal(uint32_t index);

}  // namespace game
