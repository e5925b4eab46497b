// runtime/ui: the input events a window hands its input listeners.
#pragma once

#include <cstdint>

#include "runtime/ui/virtual_key.h"

namespace loom::ui {

class Window;

// A listener sets `handled` to keep the event from listeners further down the z-order.
struct UIEvent {
  Window* window = nullptr;
  bool handled = false;
};

struct KeyEvent : UIEvent {
  VirtualKey virtual_key = VirtualKey::kNone;
  // Key-downs the system generates while a key is held.
  bool is_repeat = false;
  bool shift_pressed = false;
  bool ctrl_pressed = false;
  bool alt_pressed = false;
  bool super_pressed = false;
  // For character events: one Unicode code point of the typed text.
  char32_t character = 0;
};

enum class MouseButton : uint8_t { kNone, kLeft, kRight, kMiddle, kX1, kX2 };

struct MouseEvent : UIEvent {
  MouseButton button = MouseButton::kNone;
  // Pointer position in physical pixels from the client area's top-left corner, the units of
  // Window::GetActualPhysicalWidth and GetActualPhysicalHeight.
  int32_t x = 0;
  int32_t y = 0;
  // Wheel movement in units of kWheelDelta per notch; positive is away from the user (y) and
  // to the right (x).
  int32_t scroll_x = 0;
  int32_t scroll_y = 0;

  static constexpr int32_t kWheelDelta = 120;
};

}  // namespace loom::ui
