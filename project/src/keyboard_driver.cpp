/*
 * Turns the window's key and mouse events into a gamepad for the input system and a pointer for
 * the menus. Key events, and mouse buttons that do not point, go through OnKey to SetKey, which
 * compares the composed buttons before and after a change to latch presses and queue keystrokes;
 * GetState and GetKeystroke drain the latches and the queue. TakeInput runs first on these paths
 * and wipes the key state while the game lacks the keyboard or the window lacks focus. Key state
 * is guarded by mutex_, the pointer snapshot and wheel by g_mouseMutex, and the two locks are not
 * held together here.
 */
#include "project/src/keyboard_driver.h"

#include <algorithm>
#include <cstring>

#include "project/src/display_settings.h"
#include "project/src/port_adaptations.h"
#include "project/src/title_version.h"
#include "runtime/ui/window.h"

namespace fwk {

MouseState g_mouseState;
std::atomic<uint8_t> g_xKeyDown{0};
std::mutex g_mouseMutex;

namespace {

using namespace loom::input;

constexpr uint16_t kKeyLeftButton = 0x01;
constexpr uint16_t kKeyRightButton = 0x02;
constexpr uint16_t kKeyEscape = 0x1B;
constexpr uint16_t kKeySpace = 0x20;
constexpr uint16_t kKeyX = 0x58;

// Ties a key, used as an index into keys_, to a button mask and a keystroke code. Rows that share
// a button must share the code, because SetKey queues the code of the first row whose button
// changed, whichever key caused it.
struct KeyRow {
  uint16_t key;
  uint16_t button;
  uint16_t keystroke;
};

// Rows in the order keystrokes are queued when several buttons change at once.
constexpr KeyRow kKeyRows[] = {
    {0x57, kDpadUp, 0x5810},   {0x53, kDpadDown, 0x5811},
    {0x41, kDpadLeft, 0x5812}, {0x44, kDpadRight, 0x5813},
    {0x26, kDpadUp, 0x5810},   {0x28, kDpadDown, 0x5811},
    {0x25, kDpadLeft, 0x5812}, {0x27, kDpadRight, 0x5813},
    {0x0D, kStart, 0x5814},    {kKeySpace, kStart, 0x5814},
    {0x45, kButtonA, 0x5800},  {kKeyLeftButton, kButtonA, 0x5800},
    {0x42, kButtonB, 0x5801},  {kKeyEscape, kButtonB, 0x5801},
    {0x08, kButtonB, 0x5801},  {kKeyRightButton, kButtonB, 0x5801},
    {kKeyX, kButtonX, 0x5802}, {0x59, kButtonY, 0x5803},
};

// Keys that never count as "any key" on the title screen: the mouse buttons, the modifiers and
// the system keys.
bool IsNeverAnyKey(uint16_t key) {
  return key < 8 || (key >= 0x10 && key <= 0x12) || (key >= 0x5B && key <= 0x5D) ||
         (key >= 0xA0 && key <= 0xA5);
}

// The picture inside a window of W x H for the current picture aspect.
struct PictureRect {
  float left = 0, top = 0, width = 0, height = 0;
  // Interface units per pixel: the interface is 480 units high, centred on the window.
  float Scale() const { return height / 480.0f; }
};
bool FindPicture(float window_width, float window_height, PictureRect& rect) {
  const float aspect = g_pictureAspect;
  // The negated comparisons refuse NaN as well as zero and negative values, before the aspect
  // serves as a divisor.
  if (!(aspect > 0) || !(window_width > 0) || !(window_height > 0)) return false;
  // The largest rectangle of this aspect that fits. At 16:9 in a 1920x1200 window the full height
  // would need a width of 2133, so the width stays 1920, the height becomes 1080 and top is 60.
  rect.width = std::min(aspect * window_height, window_width);
  rect.height = aspect * window_height < window_width ? window_height : window_width / aspect;
  rect.left = (window_width - rect.width) / 2;
  rect.top = (window_height - rect.height) / 2;
  return true;
}

}  // namespace

// At 16:9 in 1920x1200 the scale is 1080 / 480 = 2.25, so window point (960, 600) becomes (320,
// 240). A picture wider than 4:3 reaches beyond 0..640: its left edge gives (0 - 960) / 2.25 +
// 320, about -107.
bool WindowToInterface(float window_width, float window_height, float x, float y, float* ui_x,
                       float* ui_y) {
  PictureRect picture;
  if (!FindPicture(window_width, window_height, picture)) return false;
  // The left and top edges belong to the picture, the right and bottom edges do not.
  if (!(picture.left <= x && x < picture.left + picture.width && picture.top <= y &&
        y < picture.top + picture.height)) {
    return false;
  }
  *ui_x = (x - window_width / 2) / picture.Scale() + 320.0f;
  *ui_y = (y - picture.top) / picture.Scale();
  return true;
}

// Does no bounds check: an interface point outside the picture still gets a window position.
bool InterfaceToWindow(float window_width, float window_height, float ui_x, float ui_y, float* x,
                       float* y) {
  PictureRect picture;
  if (!FindPicture(window_width, window_height, picture)) return false;
  *x = (ui_x - 320.0f) * picture.Scale() + window_width / 2;
  *y = ui_y * picture.Scale() + picture.top;
  return true;
}

uint8_t ResetMouseState() {
  {
    std::lock_guard lock(g_mouseMutex);
    g_mouseState.pointerSnapshot = PointerSnapshot{};
    g_mouseState.wheelAccumulator = 0;
  }
  // The exchange reads and clears the flag in one step, so a caller can put the old value back
  // later. The HUD and wheel-list flags keep their values.
  return g_mouseState.mouseInputEnabled.exchange(0);
}

FwkKeyboardDriver::FwkKeyboardDriver(ActivePredicate active) : active_(std::move(active)) {}

FwkKeyboardDriver::~FwkKeyboardDriver() { DetachWindow(); }

loom::Status FwkKeyboardDriver::Setup() { return loom::status::kSuccess; }

uint32_t FwkKeyboardDriver::GetCapabilities(uint32_t user, uint32_t /*flags*/,
                                            XInputCapabilities* out) {
  if (user != 0) return kInputDeviceNotConnected;
  if (out) {
    *out = XInputCapabilities{};
    out->type = kDeviceTypeGamepad;
    out->sub_type = kDeviceSubtypeGamepad;
    // By the standard XInput masks these are the D-pad, Start and A, B, X, Y, the buttons kKeyRows
    // can produce.
    out->gamepad.buttons = 0xF01F;
    out->gamepad.right_trigger = 255;
  }
  return kInputSuccess;
}

uint32_t FwkKeyboardDriver::GetState(uint32_t user, XInputState* out) {
  if (user != 0) return kInputDeviceNotConnected;
  const bool active = !active_ || active_();
  std::lock_guard lock(mutex_);
  // The result is not needed: when input is refused the key state has just been cleared, so the
  // poll succeeds with nothing pressed.
  TakeInput(active);
  // The latch adds buttons that went down since the last poll, so a tap that began and ended
  // between two polls is still reported, once.
  const uint16_t buttons = ComposeButtons() | pressed_since_poll_;
  pressed_since_poll_ = 0;
  const uint8_t right_trigger = RightTriggerHeld() || trigger_pressed_since_poll_ ? 255 : 0;
  trigger_pressed_since_poll_ = false;
  // The packet number moves only when the reported state differs from the previous poll's, which
  // is how a caller detects a change.
  if (buttons != last_buttons_ || right_trigger != last_right_trigger_) {
    ++change_counter_;
    last_buttons_ = buttons;
    last_right_trigger_ = right_trigger;
  }
  if (out) {
    *out = XInputState{};
    out->packet_number = change_counter_;
    out->gamepad.buttons = buttons;
    out->gamepad.right_trigger = right_trigger;
  }
  return kInputSuccess;
}

uint32_t FwkKeyboardDriver::SetState(uint32_t user, const XInputVibration& /*vibration*/) {
  return user == 0 ? kInputSuccess : kInputDeviceNotConnected;
}

uint32_t FwkKeyboardDriver::GetKeystroke(uint32_t user, uint32_t /*flags*/, XInputKeystroke* out) {
  if (user != 0 && user != kAnyUser) return kInputDeviceNotConnected;
  const bool active = !active_ || active_();
  std::lock_guard lock(mutex_);
  TakeInput(active);
  if (keystrokes_.empty()) return kInputEmpty;
  // The low 16 bits hold the code and bit 16 the direction: E going down is 0x15800, E going up
  // 0x5800. The entry is consumed even when out is null.
  const uint32_t entry = keystrokes_.front();
  keystrokes_.pop_front();
  if (out) {
    *out = XInputKeystroke{};
    out->virtual_key = static_cast<uint16_t>(entry & 0xFFFF);
    out->flags = (entry & kKeystrokeDownBit) ? kKeystrokeKeyDown : kKeystrokeKeyUp;
  }
  return kInputSuccess;
}

void FwkKeyboardDriver::AttachWindow(loom::ui::Window* window) {
  DetachWindow();
  window_ = window;
  {
    std::lock_guard lock(mutex_);
    // Focus is read here because the listener added below hears only of later changes. A null
    // window leaves the driver detached and without focus.
    focus_ = window && window->IsOpen() && window->HasFocus();
  }
  if (window) {
    window->AddInputListener(this, 0);
    window->AddListener(this);
  }
}

// Can be called repeatedly: window_ is non-null only while both listeners are registered.
void FwkKeyboardDriver::DetachWindow() {
  if (window_) {
    window_->RemoveInputListener(this);
    window_->RemoveListener(this);
    window_ = nullptr;
  }
}

void FwkKeyboardDriver::OnKeyDown(loom::ui::KeyEvent& e) {
  // Auto-repeats change nothing, and chords with Ctrl, Alt or the system key are the desktop's.
  if (e.is_repeat || e.ctrl_pressed || e.alt_pressed || e.super_pressed) return;
  const auto key = static_cast<uint16_t>(e.virtual_key);
  const bool any_key =
      g_titleScreenActive.load() == 1 && g_gamepadConnected.load() == 0 && !IsNeverAnyKey(key);
  OnKey(key, true, any_key);
}

// Releases skip the chord test of OnKeyDown, so a key pressed alone and let go while Ctrl is down
// does not stay held.
void FwkKeyboardDriver::OnKeyUp(loom::ui::KeyEvent& e) {
  OnKey(static_cast<uint16_t>(e.virtual_key), false, false);
}

bool FwkKeyboardDriver::TakeInput(bool active) {
  if (active && focus_) return true;
  // Without this a key held when focus or the keyboard went away would stay down, since its
  // release may never arrive. A release that does arrive later finds the key already up and is
  // ignored by SetKey.
  ClearKeyState();
  return false;
}

void FwkKeyboardDriver::OnKey(uint16_t key, bool down, bool any_key) {
  const bool active = !active_ || active_();
  std::lock_guard lock(mutex_);
  // Key 0 stands for mouse buttons without a mapping. TakeInput is evaluated first, so even such
  // an event clears stale keys.
  if (TakeInput(active) && key != 0) {
    SetKey(key, down, g_hudActive.load() != 0, any_key);
    if (key == kKeyX) g_xKeyDown.store(down ? 1 : 0);
  }
}

uint16_t FwkKeyboardDriver::ComposeButtons() const {
  uint16_t buttons = 0;
  for (const KeyRow& row : kKeyRows) {
    // A key taken as "any key" loses its own button, so W on the title screen gives Start and not
    // D-pad up.
    if (!keys_[row.key] || any_keys_[row.key]) continue;
    if (row.key == kKeyEscape) {
      buttons |= escape_mask_;
    } else if (row.key == kKeySpace) {
      if (!space_as_trigger_) buttons |= row.button;
    } else {
      buttons |= row.button;
    }
  }
  // Scans the whole array because an "any key" need not have a row in the table.
  if (std::any_of(any_keys_.begin(), any_keys_.end(), [](uint8_t held) { return held != 0; })) {
    buttons |= kStart;
  }
  return buttons;
}

bool FwkKeyboardDriver::RightTriggerHeld() const {
  return keys_[kKeySpace] && !any_keys_[kKeySpace] && space_as_trigger_;
}

void FwkKeyboardDriver::SetKey(uint16_t key, bool down, bool on_hud, bool any_key) {
  // Keeps the index in range and drops events that change nothing, such as a release after the
  // state was cleared.
  if (key >= keys_.size() || (keys_[key] != 0) == down) return;
  const uint16_t before = ComposeButtons();
  const bool trigger_before = RightTriggerHeld();
  // The meaning of Escape and Space is fixed at the press. If it followed the HUD flag live, a key
  // held across a screen change would swap buttons, and its release would not match its press.
  if (down && key == kKeyEscape) escape_mask_ = on_hud ? kStart : kButtonB;
  if (down && key == kKeySpace) space_as_trigger_ = on_hud && !any_key;
  keys_[key] = down ? 1 : 0;
  any_keys_[key] = down && any_key ? 1 : 0;
  const uint16_t after = ComposeButtons();
  // Only buttons that were up before are latched: with W held, pressing the up arrow adds nothing
  // here and queues no keystroke.
  pressed_since_poll_ |= after & ~before;

  uint16_t changed = before ^ after;
  for (const KeyRow& row : kKeyRows) {
    if (!(changed & row.button)) continue;
    // Clearing the bit stops later rows of the same button from queuing the change again.
    changed &= ~row.button;
    Queue(row.keystroke | ((after & row.button) ? kKeystrokeDownBit : 0));
  }
  // The trigger is not part of the button mask, so its edge is found and queued separately.
  const bool trigger_after = RightTriggerHeld();
  if (trigger_after != trigger_before) {
    if (trigger_after) trigger_pressed_since_poll_ = true;
    Queue(kRightTriggerKeystroke | (trigger_after ? kKeystrokeDownBit : 0));
  }
}

void FwkKeyboardDriver::Queue(uint32_t entry) {
  // A full queue gives up its oldest entry, so the newest kQueueLimit keystrokes survive.
  if (keystrokes_.size() >= kQueueLimit) keystrokes_.pop_front();
  keystrokes_.push_back(entry);
}

// Call with mutex_ held. Pending keystrokes are dropped and no key-up entries are queued for held
// keys. The last reported buttons stay, so the next GetState sees the drop to zero as a change and
// advances the packet number.
void FwkKeyboardDriver::ClearKeyState() {
  g_xKeyDown.store(0);
  keys_.fill(0);
  any_keys_.fill(0);
  pressed_since_poll_ = 0;
  keystrokes_.clear();
  space_as_trigger_ = false;
  trigger_pressed_since_poll_ = false;
  escape_mask_ = kButtonB;
}

void FwkKeyboardDriver::StorePointer(int32_t x, int32_t y, bool click) {
  float ui_x = 0.0f;
  float ui_y = 0.0f;
  const bool inside = PointInPicture(x, y, &ui_x, &ui_y);
  std::lock_guard lock(g_mouseMutex);
  PointerSnapshot& snapshot = g_mouseState.pointerSnapshot;
  // Outside the picture the position becomes 0, 0, which is also a valid interface point, so
  // readers must check inside.
  snapshot.x = inside ? ui_x : 0.0f;
  snapshot.y = inside ? ui_y : 0.0f;
  snapshot.inside = inside ? 1 : 0;
  snapshot.event = 1;
  // Only ever set here: a move after the click updates the position but leaves the click for the
  // menu hooks.
  if (click) snapshot.click = 1;
}

bool FwkKeyboardDriver::PointInPicture(int32_t x, int32_t y, float* ui_x, float* ui_y) const {
  if (!window_ || !window_->IsOpen()) return false;
  return WindowToInterface(static_cast<float>(window_->GetActualPhysicalWidth()),
                           static_cast<float>(window_->GetActualPhysicalHeight()),
                           static_cast<float>(x), static_cast<float>(y), ui_x, ui_y);
}

void FwkKeyboardDriver::OnMouseDown(loom::ui::MouseEvent& e) {
  const bool left = e.button == loom::ui::MouseButton::kLeft;
  const bool pointing = left && g_mouseState.mouseInputEnabled.load() != 0 &&
                        (g_hudActive.load() == 0 || g_mouseState.hudMouseAllowed.load() != 0);
  if (!pointing) {
    const uint16_t key = left                                        ? kKeyLeftButton
                         : e.button == loom::ui::MouseButton::kRight ? kKeyRightButton
                                                                     : 0;
    OnKey(key, true, false);
    return;
  }
  // A pointing click sets no key, so it never also presses A.
  if ((!active_ || active_()) && window_) StorePointer(e.x, e.y, true);
}

void FwkKeyboardDriver::OnMouseMove(loom::ui::MouseEvent& e) {
  if (active_ && !active_()) return;
  if (!window_ || g_mouseState.mouseInputEnabled.load() == 0 ||
      g_mouseState.wheelListMode.load() != 0) {
    return;
  }
  StorePointer(e.x, e.y, false);
}

void FwkKeyboardDriver::OnMouseUp(loom::ui::MouseEvent& e) {
  const uint16_t key = e.button == loom::ui::MouseButton::kLeft    ? kKeyLeftButton
                       : e.button == loom::ui::MouseButton::kRight ? kKeyRightButton
                                                                   : 0;
  // Sent whatever the pointer mode is now: if pointing was switched on while the left button was
  // held as A, A is still released. After a pointing click the key is already up and nothing
  // happens.
  OnKey(key, false, false);
}

void FwkKeyboardDriver::OnMouseWheel(loom::ui::MouseEvent& e) {
  if (active_ && !active_()) return;
  if (!window_ || g_mouseState.wheelListMode.load() == 0 ||
      g_mouseState.mouseInputEnabled.load() == 0) {
    return;
  }
  // Where the wheel turned, not where the last stored event was: on a list screen the pointer's
  // moves are not stored, and the menu hooks clear the snapshot every frame.
  float ui_x = 0.0f;
  float ui_y = 0.0f;
  // Only whether the point is inside matters; the coordinates are discarded.
  if (PointInPicture(e.x, e.y, &ui_x, &ui_y)) AddWheelDelta(e.scroll_y);
}

void FwkKeyboardDriver::AddWheelDelta(int32_t delta) {
  std::lock_guard lock(g_mouseMutex);
  // Summed in 64 bits so a large delta cannot overflow before the clamp: 300 + 120 = 420 is stored
  // as 360.
  const int64_t sum = int64_t{g_mouseState.wheelAccumulator} + delta;
  g_mouseState.wheelAccumulator =
      static_cast<int32_t>(std::clamp<int64_t>(sum, -kWheelLimit, kWheelLimit));
}

// Lets go of the window while it still exists, so window_ does not dangle.
void FwkKeyboardDriver::OnClosing(loom::ui::Window& /*window*/) { DetachWindow(); }

void FwkKeyboardDriver::OnFocusGained(loom::ui::Window& /*window*/) {
  std::lock_guard lock(mutex_);
  focus_ = true;
  ClearKeyState();
}

void FwkKeyboardDriver::OnFocusLost(loom::ui::Window& /*window*/) {
  // This also turns the pointer off, and OnFocusGained does not turn it back on.
  ResetMouseState();
  std::lock_guard lock(mutex_);
  focus_ = false;
  ClearKeyState();
}

bool FwkKeyboardDriver::CanClose(loom::ui::Window& /*window*/) { return true; }

}  // namespace fwk
