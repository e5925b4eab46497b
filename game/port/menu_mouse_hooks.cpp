/*
 * Keeps four callbacks in atomics and forwards each hook call to its callback, doing nothing while
 * that one is null. The release stores pair with the acquire loads, so a thread that sees a
 * callback also sees what was written before it was installed.
 */
#include "game/port/menu_mouse_hooks.h"

#include <atomic>

namespace game {
namespace {

// Installed at title start-up, before the UI runs; read on the main thread each frame.
std::atomic<void (*)(ScreenManager&)> g_update{nullptr};
std::atomic<void (*)()> g_reset{nullptr};
std::atomic<void (*)()> g_screenChanging{nullptr};
std::atomic<void (*)(std::string_view)> g_screenChanged{nullptr};

}  // namespace

void SetMenuMouseHooks(const MenuMouseHooks& hooks) {
  g_update.store(hooks.update, std::memory_order_release);
  g_reset.store(hooks.reset, std::memory_order_release);
  g_screenChanging.store(hooks.screenChanging, std::memory_order_release);
  g_screenChanged.store(hooks.screenChanged, std::memory_order_release);
}

void MenuMouseUpdateHook(ScreenManager& screens) {
  // Loaded once into a local, so the null test and the call use the same pointer.
  if (auto* update = g_update.load(std::memory_order_acquire)) update(screens);
}

void MenuMouseResetHook() {
  if (auto* reset = g_reset.load(std::memory_order_acquire)) reset();
}

void MenuMouseScreenChangingHook() {
  if (auto* changing = g_screenChanging.load(std::memory_order_acquire)) changing();
}

void MenuMouseScreenChangedHook(std::string_view script) {
  if (auto* changed = g_screenChanged.load(std::memory_order_acquire)) changed(script);
}

}  // namespace game
