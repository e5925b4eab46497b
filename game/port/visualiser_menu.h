// game/port/visualiser_menu.h: what the port keeps of the Visualiser's menus: the menus it saw
// built and shown (for the log) and the one it gave a Select Music item.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>

namespace game {

class UIMenu;

struct VisualiserMenuState {
  // Set at each screen change: the Visualiser's in-game HUD is the screen.
  std::atomic<bool> visualiserHudActive{false};
  UIMenu* lastParsedMenu = nullptr;
  UIMenu* lastShownMenu = nullptr;
  UIMenu* injectedMenu = nullptr;
  // The Visualiser texts already logged: each once, and no more than 65 for the whole run.
  std::set<uint32_t> loggedTextIds;
};

// g_visualiserMenuState. Never destroyed: element layers freed at exit still forget into it.
VisualiserMenuState& VisualiserMenu();

}  // namespace game
