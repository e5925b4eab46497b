/*
 * Keeps a process-wide table of named key actions and runs those that match a key press.
 * Registration turns the key name into a virtual key once, so a press only compares key values.
 * One mutex guards the table, and it is never held while an action runs. Names are unique in the
 * table but keys are not, so one press can fire several actions.
 */
#include "runtime/ui/binds.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "runtime/ui/ui_log.h"

namespace loom::ui {

namespace {

struct RegisteredBind {
  BindInfo info;
  VirtualKey key;
  // Shared so that an action can run after the lock is released even if it unregisters itself.
  std::shared_ptr<BindAction> action;
};

struct BindRegistry {
  std::mutex mutex;
  std::vector<RegisteredBind> binds;
};

BindRegistry& Binds() {
  // Built on first use, which C++ makes thread-safe, so binds may be registered from any thread or
  // during static initialisation.
  static BindRegistry registry;
  return registry;
}

}  // namespace

bool RegisterBind(std::string_view name, std::string_view key, std::string_view description,
                  BindAction action) {
  if (name.empty() || !action) {
    UiLogger().error("Bind '{}' refused: it needs a name and an action", name);
    return false;
  }
  std::optional<VirtualKey> virtual_key = VirtualKeyFromName(key);
  if (!virtual_key) {
    UiLogger().error("Bind '{}' refused: unknown key '{}'", name, key);
    return false;
  }
  RegisteredBind bind{BindInfo{std::string(name), std::string(key), std::string(description)},
                      *virtual_key, std::make_shared<BindAction>(std::move(action))};
  BindRegistry& registry = Binds();
  std::lock_guard lock(registry.mutex);
  auto it = std::find_if(registry.binds.begin(), registry.binds.end(),
                         [&](const RegisteredBind& b) { return b.info.name == name; });
  // A replaced bind keeps its old place in the vector, and with it its turn in the firing order.
  if (it != registry.binds.end()) {
    *it = std::move(bind);
  } else {
    registry.binds.push_back(std::move(bind));
  }
  return true;
}

bool UnregisterBind(std::string_view name) {
  BindRegistry& registry = Binds();
  std::lock_guard lock(registry.mutex);
  auto it = std::find_if(registry.binds.begin(), registry.binds.end(),
                         [&](const RegisteredBind& b) { return b.info.name == name; });
  if (it == registry.binds.end()) {
    return false;
  }
  registry.binds.erase(it);
  return true;
}

bool ProcessKeyEvent(KeyEvent& e) {
  // Shift is not among the modifiers refused here.
  if (e.is_repeat || e.ctrl_pressed || e.alt_pressed || e.super_pressed ||
      e.virtual_key == VirtualKey::kNone) {
    return false;
  }
  // Collected under the lock and run after it: the mutex is not recursive, so an action that
  // registers or removes a bind would deadlock if called inside. An action removed by an earlier
  // one in this list still runs for this press.
  std::vector<std::shared_ptr<BindAction>> actions;
  {
    BindRegistry& registry = Binds();
    std::lock_guard lock(registry.mutex);
    for (const RegisteredBind& bind : registry.binds) {
      if (bind.key == e.virtual_key) {
        actions.push_back(bind.action);
      }
    }
  }
  for (const auto& action : actions) {
    (*action)();
  }
  // The flag is left as it came when nothing fired.
  if (!actions.empty()) {
    e.handled = true;
  }
  return !actions.empty();
}

std::vector<BindInfo> ListBinds() {
  BindRegistry& registry = Binds();
  std::lock_guard lock(registry.mutex);
  std::vector<BindInfo> result;
  result.reserve(registry.binds.size());
  for (const RegisteredBind& bind : registry.binds) {
    result.push_back(bind.info);
  }
  return result;
}

}  // namespace loom::ui
