// game/port/menu_mouse_hooks.h: where the port turns the mouse into the menus' own messages. The
// screen cycle calls these at fixed points; until the port installs its record, the menus know
// only their pads, as on the console.
#pragma once

#include <string_view>

namespace game {

class ScreenManager;

struct MenuMouseHooks {
  // The running screen's frame, before its queued messages are delivered: what the pointer and
  // wheel did becomes messages delivered in the same frame.
  void (*update)(ScreenManager& screens) = nullptr;
  // Every script load, and every frame the screen manager is not running: no element, pointer
  // or wheel state survives it.
  void (*reset)() = nullptr;
  // A screen change begins; and the new screen's script and first update have run.
  void (*screenChanging)() = nullptr;
  void (*screenChanged)(std::string_view script) = nullptr;
};

// Null members fall back to "nothing".
void SetMenuMouseHooks(const MenuMouseHooks& hooks);
void MenuMouseUpdateHook(ScreenManager& screens);
void MenuMouseResetHook();
void MenuMouseScreenChangingHook();
void MenuMouseScreenChangedHook(std::string_view script);

}  // namespace game
