#include "project/src/walk_window_input.h"

#include <SDL.h>

#include <cmath>

#include "project/src/keyboard_driver.h"
#include "runtime/ui/virtual_key.h"
#include "runtime/ui/window_sdl.h"
#include "runtime/ui/windowed_app_context.h"

namespace fwk {
namespace {

int ScancodeOf(uint16_t key) {
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    if (loom::ui::VirtualKeyCode(loom::ui::VirtualKeyFromSDLScancode(scancode)) == key) {
      return scancode;
    }
  }
  return SDL_SCANCODE_UNKNOWN;
}

void PushFocusGained(loom::ui::WindowSDL& window) {
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.windowID = window.sdl_window_id();
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&focus);
}

}  // namespace

SdlWalkWindowInput::SdlWalkWindowInput(loom::ui::WindowedAppContext& context,
                                       loom::ui::Window* window)
    : context_(context), window_(window) {}

// `push` runs on the UI thread with the SDL window. The note that it was delivered is queued
// behind the events it pushed, so it runs once the window has handled them.
template <typename F>
bool SdlWalkWindowInput::Hand(F&& push) {
  auto* window = dynamic_cast<loom::ui::WindowSDL*>(window_);
  if (window == nullptr || window->sdl_window() == nullptr) return false;
  const uint64_t serial = progress_->handed.fetch_add(1) + 1;
  std::shared_ptr<Progress> progress = progress_;
  loom::ui::WindowedAppContext& context = context_;
  return context_.CallInUIThreadDeferred([window, push = std::forward<F>(push), progress, serial,
                                          &context] {
    push(*window);
    const bool queued =
        context.CallInUIThreadDeferred([progress, serial] { progress->delivered.store(serial); });
    if (!queued) progress->delivered.store(serial);
  });
}

bool SdlWalkWindowInput::HandPointer(float x, float y, Pointer what) {
  if (window_ == nullptr) return false;
  float px = 0.0f;
  float py = 0.0f;
  const float physical_width = static_cast<float>(window_->GetActualPhysicalWidth());
  const float physical_height = static_cast<float>(window_->GetActualPhysicalHeight());
  if (!InterfaceToWindow(physical_width, physical_height, x, y, &px, &py)) return false;
  // SDL speaks logical units; the window turns them back into pixels for its listeners.
  const float to_logical_x = window_->GetActualLogicalWidth() / physical_width;
  const float to_logical_y = window_->GetActualLogicalHeight() / physical_height;
  const int lx = static_cast<int>(std::lround(px * to_logical_x));
  const int ly = static_cast<int>(std::lround(py * to_logical_y));
  return Hand([lx, ly, what](loom::ui::WindowSDL& window) {
    // The warp moves SDL's own pointer, which the wheel reads. Its move event names the window
    // only when SDL has given it the mouse, which a headless window never has.
    SDL_WarpMouseInWindow(window.sdl_window(), lx, ly);
    if (SDL_GetMouseFocus() != window.sdl_window()) {
      SDL_Event move{};
      move.type = SDL_MOUSEMOTION;
      move.motion.windowID = window.sdl_window_id();
      move.motion.x = lx;
      move.motion.y = ly;
      SDL_PushEvent(&move);
    }
    if (what == Pointer::kMove) return;
    const bool down = what == Pointer::kPress;
    // A press on a window without focus gives it the focus, as the desktop does; a headless
    // window never gains it by itself.
    if (down && !window.HasFocus()) PushFocusGained(window);
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = window.sdl_window_id();
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = lx;
    event.button.y = ly;
    SDL_PushEvent(&event);
  });
}

bool SdlWalkWindowInput::MovePointer(float x, float y) { return HandPointer(x, y, Pointer::kMove); }

bool SdlWalkWindowInput::Click(float x, float y, bool down) {
  return HandPointer(x, y, down ? Pointer::kPress : Pointer::kRelease);
}

bool SdlWalkWindowInput::Wheel(int32_t notches) {
  return Hand([notches](loom::ui::WindowSDL& window) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = window.sdl_window_id();
    event.wheel.y = notches;
    event.wheel.preciseY = static_cast<float>(notches);
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
  });
}

bool SdlWalkWindowInput::Key(uint16_t key, bool down) {
  const int scancode = ScancodeOf(key);
  if (scancode == SDL_SCANCODE_UNKNOWN) return false;
  return Hand([scancode, down](loom::ui::WindowSDL& window) {
    // A window without focus gets no keys; a headless one never gains it by itself.
    if (down && !window.HasFocus()) PushFocusGained(window);
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = window.sdl_window_id();
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    SDL_PushEvent(&event);
  });
}

bool SdlWalkWindowInput::Delivered() {
  return progress_->delivered.load() >= progress_->handed.load();
}

}  // namespace fwk
