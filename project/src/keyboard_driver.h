// project/src/keyboard_driver.h: the keyboard and the mouse in place of the first controller.
//
// FwkKeyboardDriver answers the input system for user 0 with a gamepad made from the keys held
// (W A S D and the arrows for the D-pad, Enter and Space for Start, E and the left button for A,
// B, Escape, Backspace and the right button for B, X, Y), queues their keystrokes, and turns the
// mouse into a pointer in the game's 640x480 interface space for the port's menu hooks, which
// read it from g_mouseState. On the title screen without a gamepad any key counts as Start; on
// the HUD Escape is Start (pause) and Space the right trigger.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "runtime/input/input_driver.h"
#include "runtime/ui/window_listener.h"

namespace fwk {

// The latest pointer event in the game's 640x480 interface space (x around 320), under
// g_mouseMutex.
struct PointerSnapshot {
  float x = 0.0f;
  float y = 0.0f;
  uint8_t inside = 0;  // the pointer lies inside the picture
  uint8_t event = 0;   // a pointer event came since the menu hooks last took the snapshot
  uint8_t click = 0;   // that event was (or followed) a left click
};

// The pointer as the port's menu hooks see it. The snapshot and the wheel are guarded by
// g_mouseMutex; the bytes the menu hooks write are atomics the driver reads without it.
struct MouseState {
  std::atomic<uint8_t> mouseInputEnabled{0};  // the left button points instead of being A
  std::atomic<uint8_t> hudMouseAllowed{0};    // the pointer is tracked on the HUD too
  PointerSnapshot pointerSnapshot;
  std::atomic<uint8_t> wheelListMode{0};  // the current screen scrolls its list with the wheel
  int32_t wheelAccumulator = 0;           // 120 a notch, kept within -kWheelLimit..kWheelLimit
};
extern MouseState g_mouseState;
extern std::mutex g_mouseMutex;

// The X key is held while the window has focus and the game has the keyboard: the Visualiser's
// music picker hotkey, read on the game's thread without the driver's lock.
extern std::atomic<uint8_t> g_xKeyDown;

// Clears the pointer snapshot and the wheel, and turns the pointer off; returns whether it was
// on.
uint8_t ResetMouseState();

// A window position in physical pixels as a point of the interface, for a window of that size
// showing the picture at g_pictureAspect. False (and the point left alone) when the position
// lies outside the picture or there is no picture.
bool WindowToInterface(float window_width, float window_height, float x, float y, float* ui_x,
                       float* ui_y);
// The inverse: where an interface point lies in the window. False when there is no picture.
bool InterfaceToWindow(float window_width, float window_height, float ui_x, float ui_y, float* x,
                       float* y);

class FwkKeyboardDriver final : public loom::input::InputDriver,
                                public loom::ui::WindowInputListener,
                                public loom::ui::WindowListener {
 public:
  using ActivePredicate = std::function<bool()>;

  static constexpr size_t kQueueLimit = 128;
  static constexpr int32_t kWheelLimit = 360;
  static constexpr uint16_t kRightTriggerKeystroke = 0x5807;
  static constexpr uint32_t kKeystrokeDownBit = 0x10000;

  // `active` says whether the keyboard belongs to the game now; it is asked before the driver's
  // lock is taken.
  explicit FwkKeyboardDriver(ActivePredicate active);
  ~FwkKeyboardDriver() override;

  // loom::input::InputDriver
  loom::Status Setup() override;
  uint32_t GetCapabilities(uint32_t user, uint32_t flags,
                           loom::input::XInputCapabilities* out) override;
  uint32_t GetState(uint32_t user, loom::input::XInputState* out) override;
  uint32_t SetState(uint32_t user, const loom::input::XInputVibration& vibration) override;
  // The keyboard stands in for the first controller: a pad pulled out of that port is gone even
  // though the keys still answer for it.
  bool IsController() const override { return false; }
  uint32_t GetKeystroke(uint32_t user, uint32_t flags, loom::input::XInputKeystroke* out) override;
  void AttachWindow(loom::ui::Window* window) override;

  // loom::ui::WindowInputListener
  void OnKeyDown(loom::ui::KeyEvent& e) override;
  void OnKeyUp(loom::ui::KeyEvent& e) override;
  void OnMouseDown(loom::ui::MouseEvent& e) override;
  void OnMouseMove(loom::ui::MouseEvent& e) override;
  void OnMouseUp(loom::ui::MouseEvent& e) override;
  void OnMouseWheel(loom::ui::MouseEvent& e) override;

  // loom::ui::WindowListener
  void OnClosing(loom::ui::Window& window) override;
  void OnFocusGained(loom::ui::Window& window) override;
  void OnFocusLost(loom::ui::Window& window) override;
  bool CanClose(loom::ui::Window& window) override;

  // Adds wheel movement to the accumulator, which stays within -kWheelLimit..kWheelLimit.
  static void AddWheelDelta(int32_t delta);

  loom::ui::Window* window() const { return window_; }

 private:
  void OnKey(uint16_t key, bool down, bool any_key);
  // Under mutex_.
  void SetKey(uint16_t key, bool down, bool on_hud, bool any_key);
  uint16_t ComposeButtons() const;
  bool RightTriggerHeld() const;
  void ClearKeyState();
  void Queue(uint32_t entry);
  void DetachWindow();
  // Maps a window position into interface units and stores it in g_mouseState.
  void StorePointer(int32_t x, int32_t y, bool click);
  // Whether a window position lies in the picture, and where in the interface.
  bool PointInPicture(int32_t x, int32_t y, float* ui_x, float* ui_y) const;
  // Whether the game has the keyboard now and the window has focus; clears the keys otherwise.
  bool TakeInput(bool active);

  ActivePredicate active_;
  loom::ui::Window* window_ = nullptr;

  mutable std::mutex mutex_;
  bool focus_ = false;
  std::array<uint8_t, 256> keys_{};
  std::array<uint8_t, 256> any_keys_{};
  uint16_t pressed_since_poll_ = 0;
  uint16_t escape_mask_ = loom::input::kButtonB;
  bool space_as_trigger_ = false;
  bool trigger_pressed_since_poll_ = false;
  std::deque<uint32_t> keystrokes_;
  uint32_t change_counter_ = 0;
  uint16_t last_buttons_ = 0;
  uint8_t last_right_trigger_ = 0;
};

}  // namespace fwk
