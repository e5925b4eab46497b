// runtime/ui: key binds, named actions fired by a key press in the window. The overlays
// register theirs (a debug overlay on F3, the console on the backtick key...) and whatever
// listens to the window's keys hands the presses to ProcessKeyEvent.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/ui_event.h"

namespace loom::ui {

using BindAction = std::function<void()>;

struct BindInfo {
  std::string name;
  std::string key;
  std::string description;
};

// `key` is a key name as VirtualKeyFromName reads it. A name registered again takes the new key
// and action. False, with a log line, for an empty name, an unknown key or no action.
bool RegisterBind(std::string_view name, std::string_view key, std::string_view description,
                  BindAction action);
// False when no bind has that name.
bool UnregisterBind(std::string_view name);

// Takes a key-down event: fires the binds of the pressed key, in the order they were
// registered, and marks the event handled when one fired. Auto-repeats and presses with Ctrl,
// Alt or the system key held fire nothing, so a held key toggles once and Alt+F4 stays the
// system's.
bool ProcessKeyEvent(KeyEvent& e);

// The registered binds, in registration order.
std::vector<BindInfo> ListBinds();

}  // namespace loom::ui
