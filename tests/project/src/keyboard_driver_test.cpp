/*
 * Feeds FwkKeyboardDriver key, mouse and focus events and checks what it reports as gamepad 0:
 * polled state, queued keystrokes and capabilities. The fixture joins the driver to a fake focused
 * window, sends keys through Key and reads the results back through Poll and Keystrokes. What a
 * key or click means also depends on globals such as g_titleScreenActive, g_hudActive and
 * g_mouseState, so the fixture sets them before each test. The mouse tests check how window pixels
 * become interface points and how wheel turns add up.
 */
#include "project/src/keyboard_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "project/src/display_settings.h"
#include "project/src/port_adaptations.h"
#include "project/src/title_version.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "runtime/ui/window.h"
#include "tests/support/fake_window.h"

namespace fwk {
namespace {

using loom::input::XInputKeystroke;
using loom::input::XInputState;
using loom::ui::KeyEvent;
using loom::ui::MouseButton;
using loom::ui::MouseEvent;
using loom::ui::VirtualKey;
using ::testing::ElementsAre;

class KeyboardDriverTest : public ::testing::Test {
 protected:
  // The globals are set first, so a test starts from known screen flags whatever ran before it.
  // The window opens with focus because the driver takes no keys without it.
  KeyboardDriverTest() : window_(context_), driver_([this] { return active_; }) {
    g_titleScreenActive = 0;
    g_hudActive = 0;
    g_gamepadConnected = 0;
    g_pictureAspect = 16.0f / 9.0f;
    ResetMouseState();
    g_mouseState.wheelListMode = 0;  // the screen's flag, which the reset leaves as it is
    window_.width = 1920;
    window_.height = 1080;
    window_.OpenWithFocus();
    driver_.AttachWindow(&window_);
  }
  ~KeyboardDriverTest() override {
    g_titleScreenActive = 0;
    g_hudActive = 0;
    ResetMouseState();
    g_mouseState.wheelListMode = 0;
  }

  void Key(uint16_t key, bool down) {
    KeyEvent e;
    e.virtual_key = static_cast<VirtualKey>(key);
    if (down)
      driver_.OnKeyDown(e);
    else
      driver_.OnKeyUp(e);
  }
  void Press(uint16_t key) { Key(key, true); }
  void Release(uint16_t key) { Key(key, false); }
  // A poll is more than a read: a press and release that fell between two polls is shown by the
  // next one and is gone after it.
  XInputState Poll() {
    XInputState state;
    EXPECT_EQ(driver_.GetState(0, &state), 0u);
    return state;
  }
  uint16_t Buttons() { return Poll().gamepad.buttons; }
  // Drains the queue until GetKeystroke stops returning 0. A stroke with flags 1, a key down, gets
  // bit 0x10000 added: 0x5810 pressed becomes 0x15810, and released it stays 0x5810.
  std::vector<uint32_t> Keystrokes() {
    std::vector<uint32_t> out;
    XInputKeystroke stroke;
    while (driver_.GetKeystroke(0xFF, 0, &stroke) == 0) {
      out.push_back(stroke.virtual_key | (stroke.flags == 1 ? 0x10000u : 0u));
    }
    return out;
  }

  // window_ is built from context_, and driver_ comes last so that it is destroyed first, while
  // the window and the active_ flag its callback reads still exist.
  loom::ui::SDLWindowedAppContext context_;
  test::FakeWindow window_;
  bool active_ = true;
  FwkKeyboardDriver driver_;
};

// W and Up both stand for button bit 0x0001. The bit has to stay set until the second key is up
// too, and the overlap gives one down and one up stroke, not two of each.
TEST_F(KeyboardDriverTest, OverlappingKeysShareOneButton) {
  Press(0x57);  // W
  Press(0x26);  // Up
  EXPECT_EQ(Buttons(), 0x0001);
  Release(0x57);
  EXPECT_EQ(Buttons(), 0x0001);
  Release(0x26);
  EXPECT_EQ(Buttons(), 0);
  EXPECT_THAT(Keystrokes(), ElementsAre(0x15810u, 0x5810u));
}

// A window position is in the picture from its left and top edges up to, not including, its right
// and bottom edges; outside it there is no interface point.
TEST(WindowToInterfaceTest, ThePictureEndsBeforeItsRightAndBottomEdges) {
  // At 1920x1080 one interface unit is 1080 / 480 = 2.25 pixels. A 16:9 picture is then 853.33
  // units wide, 213.33 more than 640, so its left edge lies at -106.667. The 4:3 picture is 1440
  // pixels wide, and its left edge, pixel 240, is interface x 0.
  const struct {
    float aspect;
    float x, y;
    bool inside;
    float ui_x, ui_y;
  } cases[] = {
      {16.0f / 9.0f, 0, 0, true, -106.667f, 0},
      {16.0f / 9.0f, 1919.5f, 1079.5f, true, 746.444f, 479.778f},
      {16.0f / 9.0f, 1920, 540, false, 0, 0},
      {16.0f / 9.0f, 960, 1080, false, 0, 0},
      {4.0f / 3.0f, 240, 0, true, 0, 0},  // bars of 240 pixels either side
      {4.0f / 3.0f, 239.5f, 0, false, 0, 0},
      {4.0f / 3.0f, 1680, 0, false, 0, 0},
  };
  for (const auto& c : cases) {
    g_pictureAspect = c.aspect;
    float ui_x = -1.0f;
    float ui_y = -1.0f;
    EXPECT_EQ(WindowToInterface(1920, 1080, c.x, c.y, &ui_x, &ui_y), c.inside) << c.x << " " << c.y;
    if (c.inside) {
      EXPECT_NEAR(ui_x, c.ui_x, 1e-2f) << c.x;
      EXPECT_NEAR(ui_y, c.ui_y, 1e-2f) << c.y;
    } else {
      EXPECT_EQ(ui_x, -1.0f) << "the point is left alone";
    }
  }
  g_pictureAspect = 16.0f / 9.0f;
}

TEST_F(KeyboardDriverTest, KeysByScreen) {
  struct Case {
    uint8_t title, hud, gamepad;
    uint16_t key;
    uint16_t buttons;
    uint8_t right_trigger;
  };
  const Case cases[] = {
      {1, 0, 0, 0x51, 0x0010, 0},  // Q on the title screen without a gamepad: Start
      {1, 0, 0, 0x0D, 0x0010, 0},  // Enter
      {1, 0, 0, 0x10, 0, 0},       // Shift: nothing
      {1, 0, 0, 0x11, 0, 0},       // Ctrl
      {1, 0, 0, 0x12, 0, 0},       // Alt
      {1, 0, 0, 0x5B, 0, 0},       // the system key
      {1, 0, 0, 0xA5, 0, 0},       // right Alt
      {1, 0, 1, 0x51, 0, 0},       // with a gamepad Q is nothing
      {0, 1, 0, 0x1B, 0x0010, 0},  // Escape on the HUD: Start
      {0, 0, 0, 0x1B, 0x2000, 0},  // Escape elsewhere: B
      {0, 1, 0, 0x20, 0, 255},     // Space on the HUD: the right trigger
      {0, 0, 0, 0x20, 0x0010, 0},  // Space in menus: Start
      {0, 0, 0, 0x45, 0x1000, 0},  // E: A
      {0, 0, 0, 0x59, 0x8000, 0},  // Y
  };
  for (const Case& c : cases) {
    g_titleScreenActive = c.title;
    g_hudActive = c.hud;
    g_gamepadConnected = c.gamepad;
    Press(c.key);
    const XInputState state = Poll();
    EXPECT_EQ(state.gamepad.buttons, c.buttons) << std::hex << c.key;
    EXPECT_EQ(state.gamepad.right_trigger, c.right_trigger) << std::hex << c.key;
    // The release and the extra poll let go of this key before the next row changes the screen
    // flags, so no button is carried over.
    Release(c.key);
    Poll();
  }
}

TEST_F(KeyboardDriverTest, ShortPressShowsInTheNextPoll) {
  // X goes down and up with no poll between, yet the next poll must show 0x4000 and raise
  // packet_number by one, and the poll after that is empty. The trigger that Space pulls on the
  // HUD is held over in the same way.
  const uint32_t before = Poll().packet_number;
  Press(0x58);
  Release(0x58);
  const XInputState state = Poll();
  EXPECT_EQ(state.gamepad.buttons, 0x4000);
  EXPECT_EQ(state.packet_number, before + 1);
  EXPECT_EQ(Buttons(), 0);
  g_hudActive = 1;
  Press(0x20);
  Release(0x20);
  EXPECT_EQ(Poll().gamepad.right_trigger, 255);
  EXPECT_THAT(Keystrokes(), ElementsAre(0x15802u, 0x5802u, 0x15807u, 0x5807u));
}

TEST_F(KeyboardDriverTest, RepeatsModifiersAndLostInput) {
  KeyEvent repeat;
  repeat.virtual_key = VirtualKey::kReturn;
  repeat.is_repeat = true;
  driver_.OnKeyDown(repeat);
  KeyEvent chord;
  chord.virtual_key = VirtualKey::kReturn;
  chord.alt_pressed = true;
  driver_.OnKeyDown(chord);
  EXPECT_EQ(Buttons(), 0);

  Press(0x0D);
  active_ = false;
  EXPECT_EQ(Buttons(), 0) << "a poll while the game does not have the input clears the keys";
  active_ = true;
  EXPECT_EQ(Buttons(), 0);
  Press(0x0D);
  driver_.OnFocusLost(window_);
  EXPECT_EQ(Buttons(), 0);
  Press(0x0D);
  EXPECT_EQ(Buttons(), 0) << "no focus, no keys";
  driver_.OnFocusGained(window_);
  Press(0x0D);
  EXPECT_EQ(Buttons(), 0x0010);

  XInputState state;
  // 1167 is the Windows code ERROR_DEVICE_NOT_CONNECTED, the answer for a user other than 0.
  EXPECT_EQ(driver_.GetState(1, &state), 1167u);
  XInputKeystroke stroke;
  EXPECT_EQ(driver_.GetKeystroke(2, 0, &stroke), 1167u);
  loom::input::XInputCapabilities capabilities;
  EXPECT_EQ(driver_.GetCapabilities(0, 0, &capabilities), 0u);
  // 0xF01F is the four direction bits 0x000F, Start 0x0010 and the A, B, X and Y bits 0xF000.
  EXPECT_EQ(capabilities.gamepad.buttons, 0xF01F);
  EXPECT_EQ(capabilities.gamepad.right_trigger, 255);
  EXPECT_EQ(driver_.GetCapabilities(1, 0, &capabilities), 1167u);
}

TEST_F(KeyboardDriverTest, QueueKeepsTheNewest128) {
  // 65 presses and releases make 130 strokes, two more than the queue holds. Losing the two oldest
  // drops one whole pair, so the first stroke left is again a press.
  for (int i = 0; i < 65; ++i) {
    Press(0x42);
    Release(0x42);
  }
  const std::vector<uint32_t> strokes = Keystrokes();
  ASSERT_EQ(strokes.size(), 128u);
  EXPECT_EQ(strokes.front(), 0x15801u) << "the oldest press and release went";
  EXPECT_EQ(strokes.back(), 0x5801u);
  XInputKeystroke stroke;
  EXPECT_EQ(driver_.GetKeystroke(0, 0, &stroke), 4306u);
}

TEST_F(KeyboardDriverTest, PointerAndWheel) {
  g_mouseState.mouseInputEnabled = 1;
  struct Case {
    uint32_t width, height;
    float aspect;
    int32_t x, y;
    uint8_t inside;
    float pointer_x, pointer_y;
  };
  // 960 / 2.25 - 106.667 gives interface x 320. At 2560x1080 the 16:9 picture is 1920 wide between
  // bars of 320 pixels, so x 0 is outside, and the point is stored as 0, 0 with inside 0.
  const Case cases[] = {
      {1920, 1080, 16.0f / 9.0f, 960, 540, 1, 320.0f, 240.0f},
      {2560, 1080, 16.0f / 9.0f, 0, 540, 0, 0.0f, 0.0f},  // left of the picture
      {1920, 1080, 4.0f / 3.0f, 240, 0, 1, 0.0f, 0.0f},
      {1920, 1080, 16.0f / 9.0f, 0, 0, 1, -320.0f * 16 / 12 + 320.0f, 0.0f},
  };
  for (const Case& c : cases) {
    window_.width = c.width;
    window_.height = c.height;
    g_pictureAspect = c.aspect;
    MouseEvent e;
    e.x = c.x;
    e.y = c.y;
    driver_.OnMouseMove(e);
    std::lock_guard lock(g_mouseMutex);
    EXPECT_EQ(g_mouseState.pointerSnapshot.inside, c.inside) << c.width << " " << c.x;
    EXPECT_FLOAT_EQ(g_mouseState.pointerSnapshot.x, c.pointer_x) << c.width << " " << c.x;
    EXPECT_FLOAT_EQ(g_mouseState.pointerSnapshot.y, c.pointer_y) << c.width << " " << c.x;
    EXPECT_EQ(g_mouseState.pointerSnapshot.event, 1);
  }

  MouseEvent click;
  click.button = MouseButton::kLeft;
  click.x = 960;
  click.y = 540;
  g_pictureAspect = 16.0f / 9.0f;
  window_.width = 1920;
  driver_.OnMouseDown(click);
  EXPECT_EQ(g_mouseState.pointerSnapshot.click, 1);
  EXPECT_EQ(Buttons(), 0) << "a pointing click is not the A button";
  driver_.OnMouseUp(click);

  g_mouseState.wheelListMode = 1;
  MouseEvent wheel;
  wheel.scroll_y = 120;
  // Ten notches of 120 make 1200, but the total is held at 360, three notches. Adding INT32_MIN
  // then has to stop at -360 and not wrap round.
  for (int i = 0; i < 10; ++i) driver_.OnMouseWheel(wheel);
  EXPECT_EQ(g_mouseState.wheelAccumulator, 360);
  FwkKeyboardDriver::AddWheelDelta(INT32_MIN);
  EXPECT_EQ(g_mouseState.wheelAccumulator, -360);

  EXPECT_EQ(ResetMouseState(), 1);
  EXPECT_EQ(g_mouseState.wheelAccumulator, 0);
  EXPECT_EQ(g_mouseState.mouseInputEnabled, 0);
  // With the pointer off the left button is the A button.
  driver_.OnMouseDown(click);
  EXPECT_EQ(Buttons(), 0x1000);
}

}  // namespace
}  // namespace fwk
