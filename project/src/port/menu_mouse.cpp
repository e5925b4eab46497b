/*
 * Turns the pointer and wheel input held in g_mouseState into messages for the game's screen
 * manager. An update takes the recorded element boxes, decides whether the menus may use the
 * mouse, drops boxes whose element is gone, and then goes one of two ways: wheel steps on a song
 * list without a popup, or a hit test of the pointer against the boxes. g_mouseMutex covers the
 * pointer snapshot and the wheel total, and the screen-change notes pick between the two ways. The
 * game reaches this code through the four installed hooks.
 */
#include "project/src/port/menu_mouse.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <vector>

#include "game/module_data.h"
#include "game/port/element_bounds.h"
#include "game/port/menu_mouse_hooks.h"
#include "game/port/options_menu.h"
#include "game/port/port_services.h"
#include "game/port/text_ids.h"
#include "game/port/ui_hooks.h"
#include "game/script/popup_layer.h"
#include "game/script/screen_manager.h"
#include "game/ui/list_menu_element.h"
#include "game/ui/ui_element_manager.h"
#include "game/ui/ui_menu.h"
#include "project/src/keyboard_driver.h"
#include "project/src/port_adaptations.h"
#include "project/src/title_version.h"
#include "runtime/kernel/performance_counter.h"
#include "runtime/logging/logging.h"

namespace fwk {
namespace {

using game::ElementBounds;
using game::UIElement;

// Carries unsent wheel steps from one frame to the next. No lock covers it here, so keep its use
// to the thread that runs the menu update.
MenuRepeatState g_menuRepeatState;
std::atomic<MenuMouseClock> g_clock{nullptr};
MenuMouseActions g_actions;

// One update counts at most 360 units, which is three notches and so the same as the most steps
// kept waiting. Three steps 150 ms apart also fit within the 450 ms after which waiting steps are
// forgotten.
constexpr int32_t kWheelNotch = 120;
constexpr int32_t kWheelLimit = 360;
constexpr int32_t kMaxPendingSteps = 3;
constexpr int64_t kWheelStepMs = 150;
constexpr int64_t kWheelForgetMs = 450;
// A latched pointer is given up after this many frames of waiting.
constexpr uint32_t kLatchFrames = 17;
// Layers are walked no further than this, as the game's own list walk.
constexpr size_t kMaxLayerNodes = 256;

// A clock set from outside wins over both others, then the fixed-step counter, then the steady
// clock.
int64_t Now() {
  if (MenuMouseClock clock = g_clock.load(std::memory_order_acquire)) return clock();
  // A check's wheel steps go by its frames, as the game's clocks do.
  if (loom::kernel::FixedFrameStep()) {
    // The frequency is first reduced to ticks per millisecond: at 10,000,000 ticks a second, a
    // count of 50,000,000 gives 5,000 ms.
    return static_cast<int64_t>(loom::kernel::QueryPerformanceCounter() /
                                (loom::kernel::QueryPerformanceFrequency() / 1000));
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Post(game::ScreenManager& screens, std::string_view message) {
  screens.PostMessage(message, 0.0f, 0.0f);
}

bool OptionsPageActive() { return game::OptionsMenu().optionsPageActive; }

void OpenMusicPicker() {
  if (g_actions.openMusicPicker != nullptr) g_actions.openMusicPicker();
}

// The layer's elements, by address only.
std::vector<const UIElement*> LayerElements(const game::ElementList& layer) {
  std::vector<const UIElement*> found;
  for (const UIElement* element : layer.elements) {
    // Elements past this limit count as not in the layer, so KeepLiveBoxes drops their boxes.
    if (found.size() >= kMaxLayerNodes) break;
    found.push_back(element);
  }
  return found;
}

// Keeps, in order, the boxes whose element is still in the layer. Only those are ever read:
// a box can name an element that a closed popup or a screen change has freed.
void KeepLiveBoxes(std::vector<ElementBounds>& boxes, const std::vector<const UIElement*>& live) {
  // The addresses are compared without reading through box.element. The order must survive,
  // because HandlePointer lets the last matching box win.
  std::erase_if(boxes, [&live](const ElementBounds& box) {
    return std::find(live.begin(), live.end(), box.element) == live.end();
  });
}

void ClearWheelAccumulator() {
  std::lock_guard lock(g_mouseMutex);
  g_mouseState.wheelAccumulator = 0;
}

void ScrollWithWheel(game::ScreenManager& screens, const PointerSnapshot& snapshot, int64_t now) {
  const game::md::ModuleData& data = game::md::Data();
  WheelRepeatState& wheel = g_menuRepeatState.wheelRepeat;
  int32_t d = 0;
  {
    // Reading and zeroing under one lock keeps movement that arrives in between from being lost or
    // counted twice.
    std::lock_guard lock(g_mouseMutex);
    d = g_mouseState.wheelAccumulator;
    g_mouseState.wheelAccumulator = 0;
  }
  if (d != 0) {
    int32_t base = wheel.pendingSteps;
    // A late or reversed movement starts afresh, so scrolling back does not first have to work off
    // the old steps. nextStepMs is kept, so the 150 ms spacing holds across a reversal.
    if (now > wheel.deadlineMs ||
        (wheel.pendingSteps != 0 && (wheel.pendingSteps > 0) != (d > 0))) {
      wheel.remainder = 0;
      base = 0;
    }
    // With no remainder, a movement of 300 gives 2 steps and leaves 60; a further 60 then makes
    // 120 and one more step. Division truncates towards zero, so -150 gives -1 step and leaves
    // -30.
    const int32_t t = std::clamp(d, -kWheelLimit, kWheelLimit) + wheel.remainder;
    const int32_t steps = t / kWheelNotch;
    wheel.pendingSteps = std::clamp(base + steps, -kMaxPendingSteps, kMaxPendingSteps);
    wheel.remainder = t - kWheelNotch * steps;
    wheel.deadlineMs = now + kWheelForgetMs;
  }
  // The list way works from the snapshot alone, so a pointer kept from before must not act once
  // the list is left.
  g_menuRepeatState.latchedPointer = LatchedPointer{};
  if (screens.messageCount != 0) {
    // The script is busy with messages of its own: steps sent now would land after them.
    wheel = WheelRepeatState{};
    return;
  }
  const int32_t step = RepeatTimer(wheel, now);
  // A click anywhere inside confirms the current song without a hit test. It goes ahead of a wheel
  // step due in the same frame, and that step is already used up.
  if (snapshot.click != 0 && snapshot.inside != 0) {
    Post(screens, data.kMessageNext);
  } else if (step > 0) {
    Post(screens, data.kMessageUp);
  } else if (step < 0) {
    Post(screens, data.kMessageDown);
  }
}

void ClickSpinner(game::ScreenManager& screens, const std::vector<ElementBounds>& boxes,
                  const ElementBounds& hit, const LatchedPointer& pointer, bool popupOpen) {
  const game::md::ModuleData& data = game::md::Data();
  const ElementBounds* focused = nullptr;
  // Reading the element is allowed only because the caller has already dropped the boxes of
  // elements no longer in the layer.
  for (const ElementBounds& box : boxes) {
    if (box.kind == game::kBoundsSpinner && box.element->selected != 0) focused = &box;
  }
  // This comes before the click test, so merely pointing at another row moves the focus. A click
  // there moves the focus too and leaves the value alone.
  if (focused != nullptr && focused->element != hit.element) {
    // One row towards the pointer per event: the screen's script moves the focus.
    Post(screens, hit.element->position.y > focused->element->position.y ? data.kMessageDown
                                                                         : data.kMessageUp);
    return;
  }
  if (!pointer.click) return;
  // The cast gives null for an element that is no UIMenu, which then goes on to the stepping
  // cases. A menu with a single item has nothing to step through, so the click confirms it.
  const auto* menu = dynamic_cast<const game::UIMenu*>(hit.element);
  if (menu != nullptr && menu->itemCount == 1) {
    Post(screens, data.kMessageNext);
  } else if (OptionsPageActive() && !popupOpen) {
    // On the options pages every click steps on, wrapping from the last value to the first.
    game::MouseTargets().pendingSelect = hit.element;
    Post(screens, data.kSpinnerIncrement);
  } else {
    // The left half steps down and the right half up: for a box from 100 to 300, x = 199
    // decrements and x = 200 increments.
    Post(screens,
         pointer.x < (hit.minX + hit.maxX) / 2 ? data.kSpinnerDecrement : data.kSpinnerIncrement);
  }
}

void HandlePointer(game::ScreenManager& screens, const std::vector<ElementBounds>& boxes,
                   const PointerSnapshot& snapshot, bool popupOpen) {
  const game::md::ModuleData& data = game::md::Data();
  LatchedPointer& pointer = g_menuRepeatState.latchedPointer;
  // A new event replaces the kept one outright, click included.
  if (snapshot.event != 0) {
    pointer = {snapshot.x, snapshot.y, snapshot.inside != 0, true, snapshot.click != 0, 0};
  } else if (!pointer.present) {
    return;
  }
  if (screens.messageCount != 0 || ++pointer.frames >= kLatchFrames || !pointer.inside ||
      boxes.empty()) {
    pointer = LatchedPointer{};
    return;
  }
  const ElementBounds* hit = nullptr;
  for (const ElementBounds& box : boxes) {
    // The upper edges are exclusive, so of two boxes meeting at x = 100 only the second takes that
    // point. There is no break: where boxes overlap, the one recorded last wins.
    if (box.minX <= pointer.x && pointer.x < box.maxX && box.minY <= pointer.y &&
        pointer.y < box.maxY && box.element->visible != 0) {
      hit = &box;
    }
  }
  // The state is cleared before anything acts on the copy, so one event cannot be handled twice,
  // whichever return is taken below.
  const LatchedPointer event = pointer;
  pointer = LatchedPointer{};
  if (hit == nullptr) return;
  if (hit->kind == game::kBoundsMenuItem) {
    auto* menu = dynamic_cast<game::ListMenuElement*>(const_cast<UIElement*>(hit->element));
    // The id comes from the recorded box, so it is checked against the list as it is now. A
    // negative itemCount becomes 0 first, as the cast to unsigned would otherwise turn it into a
    // huge bound.
    if (menu == nullptr || menu->items == nullptr ||
        hit->id >= static_cast<uint32_t>(std::max(menu->itemCount, 0)) ||
        menu->items[hit->id].enabled == 0) {
      return;
    }
    // Pointing is enough to select, but an item already selected is not selected again each time
    // the pointer moves. The selection comes before the click's message, so the message finds the
    // clicked item selected.
    if (menu->selection != static_cast<int32_t>(hit->id)) {
      menu->SelectItemByValue(menu->items[hit->id].value);
    }
    if (event.click) Post(screens, data.kMessageNext);
  } else if (hit->kind == game::kBoundsText) {
    if (!event.click) return;
    // The music prompt opens the picker; a back prompt goes back rather than on.
    const int32_t id = static_cast<int32_t>(hit->id);
    if (id == game::text_ids::kMusicPrompt) {
      OpenMusicPicker();
    } else if (game::text_ids::IsBackPrompt(id)) {
      Post(screens, data.kMessageBack);
    } else {
      Post(screens, data.kMessageNext);
    }
  } else {
    ClickSpinner(screens, boxes, *hit, event, popupOpen);
  }
}

void UpdateMenuMouseUnguarded(game::ScreenManager& screens) {
  std::vector<ElementBounds> boxes = game::TakeElementBounds();
  const bool popupOpen = game::Popup().active != 0;
  bool off = false;
  if (g_hudActive.load() != 0) {
    // While an in-game HUD screen is up, the mouse works only for a popup or the Visualiser's HUD.
    const bool allowed = popupOpen || game::VisualiserHudActive();
    g_mouseState.hudMouseAllowed.exchange(allowed ? 1 : 0);
    off = !allowed;
  } else {
    g_mouseState.hudMouseAllowed.exchange(0);
  }
  off = off || g_imguiWantsInput.load() != 0;
  if (off) {
    // Resetting in each frame that is off keeps old clicks and wheel steps from acting when the
    // menus get the mouse back.
    ResetMenuMouse();
    return;
  }
  game::UIElementManager& manager = game::ElementManager();
  // With a popup open only its own layer counts, so boxes of the screen beneath it cannot be hit.
  KeepLiveBoxes(boxes, LayerElements(popupOpen ? manager.popupLayer : manager.screenLayer));
  g_mouseState.mouseInputEnabled.exchange(!boxes.empty() || popupOpen ? 1 : 0);
  PointerSnapshot snapshot;
  {
    // Copied and cleared under one lock, so each event is seen by one update and a new one is not
    // wiped unseen.
    std::lock_guard lock(g_mouseMutex);
    snapshot = g_mouseState.pointerSnapshot;
    g_mouseState.pointerSnapshot = PointerSnapshot{};
  }
  if (g_mouseState.wheelListMode.load() != 0 && !popupOpen) {
    ScrollWithWheel(screens, snapshot, Now());
  } else {
    // Wheel movement made outside the list is thrown away, or it would scroll the list in a burst
    // later.
    ClearWheelAccumulator();
    g_menuRepeatState.wheelRepeat = WheelRepeatState{};
    HandlePointer(screens, boxes, snapshot, popupOpen);
  }
}

// No exception leaves a hook: the frame goes on as without the mouse.
template <typename F>
void Guarded(const char* what, F&& body) {
  try {
    body();
  } catch (const std::exception& e) {
    LOOM_LOG_ERROR("core", "FWK: the mouse {} failed: {}", what, e.what());
  } catch (...) {
    LOOM_LOG_ERROR("core", "FWK: the mouse {} failed", what);
  }
}

void UpdateHook(game::ScreenManager& screens) {
  Guarded("update", [&screens] { UpdateMenuMouse(screens); });
}
void ResetHook() {
  Guarded("reset", [] { ResetMenuMouse(); });
}
// These two only set an atomic from a fixed value or a string comparison, so they go without
// Guarded.
void ScreenChangingHook() { NoteMenuMouseScreenChanging(); }
void ScreenChangedHook(std::string_view script) { NoteMenuMouseScreenChanged(script); }

}  // namespace

MenuRepeatState& MenuRepeat() { return g_menuRepeatState; }

// With 2 steps pending and nextStepMs at 0, a call at 1000 returns 1 and sets the next step to
// 1150; a call at 1100 returns 0, and one at 1150 returns the second step. A call exactly at the
// deadline still counts as in time.
int32_t RepeatTimer(WheelRepeatState& state, int64_t now) {
  if (now > state.deadlineMs) {
    state.remainder = 0;
    state.pendingSteps = 0;
    return 0;
  }
  if (state.pendingSteps == 0 || now < state.nextStepMs) return 0;
  const int32_t d = state.pendingSteps > 0 ? 1 : -1;
  state.pendingSteps -= d;
  state.nextStepMs = now + kWheelStepMs;
  return d;
}

// The release store pairs with the acquire load in Now.
void SetMenuMouseClock(MenuMouseClock clock) { g_clock.store(clock, std::memory_order_release); }

// Replaces the whole record, so a null openMusicPicker set after InstallMenuMouseHooks leaves the
// prompt's click without effect.
void SetMenuMouseActions(const MenuMouseActions& actions) { g_actions = actions; }

void UpdateMenuMouse(game::ScreenManager& screens) { UpdateMenuMouseUnguarded(screens); }

void ResetMenuMouse() {
  game::ClearMouseTargets();
  g_menuRepeatState = MenuRepeatState{};
  ResetMouseState();
}

// The names must match exactly, including case and the backslash.
bool IsSongListScript(std::string_view script) {
  return script == "Main\\MpChooseSong.lua" || script == "Main\\LbChooseSong.lua" ||
         script == "Main\\ChooseSong.lua";
}

// List mode ends as soon as a change begins, so the wheel cannot send steps to a screen that is
// still being set up.
void NoteMenuMouseScreenChanging() { g_mouseState.wheelListMode.exchange(0); }

void NoteMenuMouseScreenChanged(std::string_view script) {
  g_mouseState.wheelListMode.exchange(IsSongListScript(script) ? 1 : 0);
}

// Only an unset picker is filled in, so one given earlier through SetMenuMouseActions stays.
void InstallMenuMouseHooks() {
  game::SetMenuMouseHooks({&UpdateHook, &ResetHook, &ScreenChangingHook, &ScreenChangedHook});
  // A click on Select Music opens the music player's picker, as its menu row does.
  if (g_actions.openMusicPicker == nullptr) g_actions.openMusicPicker = &game::OpenMusicPicker;
}

void RemoveMenuMouseHooks() { game::SetMenuMouseHooks({}); }

}  // namespace fwk
