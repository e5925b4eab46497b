/*
 * Plugs virtual pads into SDL and checks what SDLInputDriver reports for them by port number. The
 * fixture starts the controller subsystem, attaches and detaches pads and sets their buttons and
 * axes; the tests then ask the driver for state, keystrokes and capabilities. Input travels from a
 * virtual pad through SDL_GameControllerUpdate to the driver's reading, so a change to a pad is
 * followed by an update before it is checked. Rumble travels the other way, from SetState through
 * SDL to RecordRumble, which keeps it in the fixture for the test to compare.
 */
#include "runtime/input/sdl/sdl_input_driver.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tests/runtime/input/gamepad_printer.h"
#include "tests/support/log_capture.h"

namespace loom::input::sdl {
namespace {

// SDL's virtual joysticks stand in for pads: they are game controllers with every button and
// axis, and they take rumble.
class SDLInputDriverTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without the subsystem.
  void SetUp() override {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
  }
  // Pads go before the subsystem does, and before the fixture, because each pad carries a pointer
  // to the fixture as its user data. The driver is a local of the test body and is already
  // destroyed.
  void TearDown() override {
    // DetachPad erases the entry it is given, which is what ends this loop; iterating over
    // attached_ directly would be invalidated by that erase.
    while (!attached_.empty()) {
      DetachPad(attached_.back().first);
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }

  // Static because SDL takes a plain function pointer; the fixture comes back through user_data.
  // Returning 0 tells SDL that the rumble was accepted.
  static int RecordRumble(void* user_data, Uint16 low, Uint16 high) {
    auto* test = static_cast<SDLInputDriverTest*>(user_data);
    std::lock_guard lock(test->rumble_mutex_);
    test->rumbles_.emplace_back(low, high);
    return 0;
  }

  // Attaches a pad and returns its instance id.
  SDL_JoystickID AttachPad() {
    SDL_VirtualJoystickDesc desc;
    // Zeroing leaves the callbacks that are not set below null instead of indeterminate.
    SDL_zero(desc);
    // SDL refuses a description whose version is not the one it expects.
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // One raw axis and one raw button for each controller value, so that SetPad can pass a
    // controller enum straight through as the raw index.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    desc.userdata = this;
    desc.Rumble = &RecordRumble;
    // This is a device index, which can shift as devices come and go. The instance id taken below
    // stays with the pad, so that is what callers get.
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    // The test's own handle, through which it moves the pad; the driver opens its own.
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    // EXPECT instead of ASSERT, since gtest's fatal assertions need a function that returns void.
    EXPECT_NE(handle, nullptr) << SDL_GetError();
    const SDL_JoystickID id = SDL_JoystickInstanceID(handle);
    attached_.emplace_back(id, handle);
    return id;
  }

  // Unplugs the pad with this instance id and closes the test's handle to it.
  void DetachPad(SDL_JoystickID id) {
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
      if (SDL_JoystickGetDeviceInstanceID(index) == id) {
        SDL_JoystickDetachVirtual(index);
      }
    }
    // The predicate closes the handle while it picks the entry to erase. That works because
    // erase_if applies it exactly once to each element.
    std::erase_if(attached_, [id](const auto& pad) {
      if (pad.first == id) {
        SDL_JoystickClose(pad.second);
      }
      return pad.first == id;
    });
    // Lets SDL process the removal before the caller next asks the driver.
    SDL_GameControllerUpdate();
  }

  // The driver has its own handle; the test moves the pad through one of its own.
  void SetPad(SDL_JoystickID id, std::vector<std::pair<SDL_GameControllerButton, bool>> buttons,
              std::vector<std::pair<SDL_GameControllerAxis, Sint16>> axes) {
    // SDL finds only joysticks that are open by this call, so it relies on the handle AttachPad
    // keeps open. A failed assertion leaves SetPad alone; the calling test goes on.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(id);
    ASSERT_NE(joystick, nullptr);
    for (const auto& [button, down] : buttons) {
      SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
    }
    for (const auto& [axis, value] : axes) {
      SDL_JoystickSetVirtualAxis(joystick, axis, value);
    }
    SDL_GameControllerUpdate();  // what the UI thread's event pump does
  }

  // Returns a copy made under the lock, so the caller can compare it without holding anything.
  std::vector<std::pair<Uint16, Uint16>> Rumbles() {
    std::lock_guard lock(rumble_mutex_);
    return rumbles_;
  }

  // Instance id and the test's own handle for each pad still attached, in order of attachment.
  std::vector<std::pair<SDL_JoystickID, SDL_Joystick*>> attached_;
  // Guards rumbles_, which SDL's callback fills and the test reads.
  std::mutex rumble_mutex_;
  std::vector<std::pair<Uint16, Uint16>> rumbles_;
};

// Reads one port and returns the driver's result code. The reading is written only on success, so
// a caller that reuses one must check the result before trusting its content.
uint32_t StateOf(SDLInputDriver& driver, uint32_t user, GamepadState* reading = nullptr) {
  XInputState state;
  const uint32_t result = driver.GetState(user, &state);
  if (reading != nullptr && result == kInputSuccess) {
    *reading = FromRecord(state.gamepad);
  }
  return result;
}

TEST_F(SDLInputDriverTest, PadsTakeTheLowestFreePortAndKeepIt) {
  SDLInputDriver driver;
  ASSERT_EQ(driver.Setup(), status::kSuccess);
  EXPECT_EQ(StateOf(driver, 0), kInputDeviceNotConnected);
  XInputKeystroke keystroke;
  // With no pad at all the answer is "not connected"; further down, a connected pad without a
  // pending key gives "empty" instead.
  EXPECT_EQ(driver.GetKeystroke(kAnyUser, 0, &keystroke), kInputDeviceNotConnected);

  const SDL_JoystickID first = AttachPad();
  const SDL_JoystickID second = AttachPad();
  SDL_GameControllerUpdate();
  EXPECT_EQ(StateOf(driver, 0), kInputSuccess);
  EXPECT_EQ(StateOf(driver, 1), kInputSuccess);
  EXPECT_EQ(StateOf(driver, 2), kInputDeviceNotConnected);
  EXPECT_EQ(driver.GetKeystroke(1, 0, &keystroke), kInputEmpty);

  // Holding B marks the second pad, so the reading from port 1 can be told apart from that of an
  // idle pad.
  SetPad(second, {{SDL_CONTROLLER_BUTTON_B, true}}, {});
  DetachPad(first);
  EXPECT_EQ(StateOf(driver, 0), kInputDeviceNotConnected);
  GamepadState reading;
  ASSERT_EQ(StateOf(driver, 1, &reading), kInputSuccess);  // the second pad stays on port 1
  EXPECT_EQ(reading.buttons, kButtonB);

  AttachPad();
  SDL_GameControllerUpdate();
  ASSERT_EQ(StateOf(driver, 0, &reading), kInputSuccess);  // a new pad fills the gap
  // No buttons down: port 0 holds the new pad, not the second one moved over with its B still
  // held.
  EXPECT_EQ(reading.buttons, 0);
  EXPECT_EQ(StateOf(driver, 2), kInputDeviceNotConnected);
}

TEST_F(SDLInputDriverTest, ReadingsArriveAsTheConsoleReportsThem) {
  SDLInputDriver driver;
  ASSERT_EQ(driver.Setup(), status::kSuccess);
  const SDL_JoystickID pad = AttachPad();

  struct ButtonCase {
    SDL_GameControllerButton sdl;
    uint16_t bit;
  };
  const ButtonCase buttons[] = {
      {SDL_CONTROLLER_BUTTON_DPAD_UP, kDpadUp},
      {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kDpadDown},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kDpadLeft},
      {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kDpadRight},
      {SDL_CONTROLLER_BUTTON_START, kStart},
      {SDL_CONTROLLER_BUTTON_BACK, kBack},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, kLeftThumb},
      {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kRightThumb},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kLeftShoulder},
      {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kRightShoulder},
      {SDL_CONTROLLER_BUTTON_A, kButtonA},
      {SDL_CONTROLLER_BUTTON_B, kButtonB},
      {SDL_CONTROLLER_BUTTON_X, kButtonX},
      {SDL_CONTROLLER_BUTTON_Y, kButtonY},
      {SDL_CONTROLLER_BUTTON_GUIDE, 0},  // the console keeps its guide button to itself
  };
  // Each button is pressed alone and released again, so comparing the whole mask also catches a
  // stray bit or one left over from the previous case.
  for (const ButtonCase& c : buttons) {
    SetPad(pad, {{c.sdl, true}}, {});
    GamepadState reading;
    ASSERT_EQ(StateOf(driver, 0, &reading), kInputSuccess);
    EXPECT_EQ(reading.buttons, c.bit) << SDL_GameControllerGetStringForButton(c.sdl);
    SetPad(pad, {{c.sdl, false}}, {});
  }

  // A virtual pad's triggers rest at its lowest raw reading and are full at its highest.
  constexpr Sint16 kReleased = -32768;
  constexpr Sint16 kFull = 32767;
  struct AxisCase {
    Sint16 lx, ly, rx, ry, lt, rt;
    GamepadState expected;
  };
  // X passes through unchanged and Y changes sign: 32767 comes back as -32767, and -32768 as
  // 32767. The last row uses readings of 1 and -1, which would be lost if the driver applied a
  // dead zone.
  const AxisCase axes[] = {
      {0, 0, 0, 0, kReleased, kReleased, {}},
      // SDL's Y grows downwards; the console's upwards, and -32768 has no opposite in 16 bits.
      {-32768,
       -32768,
       32767,
       32767,
       kFull,
       kReleased,
       {.left_trigger = 255,
        .thumb_lx = -32768,
        .thumb_ly = 32767,
        .thumb_rx = 32767,
        .thumb_ry = -32767}},
      {1,
       1,
       -1,
       -1,
       kReleased,
       kFull,
       {.right_trigger = 255, .thumb_lx = 1, .thumb_ly = -1, .thumb_rx = -1, .thumb_ry = 1}},
  };
  for (const AxisCase& c : axes) {
    SetPad(pad, {},
           {{SDL_CONTROLLER_AXIS_LEFTX, c.lx},
            {SDL_CONTROLLER_AXIS_LEFTY, c.ly},
            {SDL_CONTROLLER_AXIS_RIGHTX, c.rx},
            {SDL_CONTROLLER_AXIS_RIGHTY, c.ry},
            {SDL_CONTROLLER_AXIS_TRIGGERLEFT, c.lt},
            {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, c.rt}});
    GamepadState reading;
    ASSERT_EQ(StateOf(driver, 0, &reading), kInputSuccess);
    EXPECT_EQ(reading, c.expected)
        << "left " << c.lx << "," << c.ly << " triggers " << c.lt << "/" << c.rt;
  }

  SetPad(pad, {}, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0}});  // half way
  GamepadState half;
  ASSERT_EQ(StateOf(driver, 0, &half), kInputSuccess);
  // Raw 0 lies 32768 steps above the lowest of 65535, and that share of 255 is about 127.5, so
  // rounding either way passes.
  EXPECT_NEAR(half.left_trigger, 128, 1);
}

TEST_F(SDLInputDriverTest, RumbleGoesToThePadOnThePort) {
  SDLInputDriver driver;
  ASSERT_EQ(driver.Setup(), status::kSuccess);
  AttachPad();
  AttachPad();
  SDL_GameControllerUpdate();

  XInputCapabilities caps;
  ASSERT_EQ(driver.GetCapabilities(1, 0, &caps), kInputSuccess);
  EXPECT_EQ(caps.type, kDeviceTypeGamepad);
  EXPECT_EQ(caps.vibration.left_motor_speed, 0xFFFF);
  EXPECT_EQ(caps.vibration.right_motor_speed, 0xFFFF);

  XInputVibration vibration;
  // The two speeds differ so that swapped motors would show: left must arrive as SDL's low value
  // and right as its high one.
  vibration.left_motor_speed = 0xFFFF;  // the low-frequency motor
  vibration.right_motor_speed = 0x0102;
  EXPECT_EQ(driver.SetState(1, vibration), kInputSuccess);
  vibration.left_motor_speed = 0;
  vibration.right_motor_speed = 0;
  EXPECT_EQ(driver.SetState(1, vibration), kInputSuccess);
  EXPECT_EQ(driver.SetState(3, vibration), kInputDeviceNotConnected);
  SDL_GameControllerUpdate();  // SDL hands a rumble to a virtual pad on its next update

  const std::vector<std::pair<Uint16, Uint16>> expected = {{0xFFFF, 0x0102}, {0, 0}};
  // Both pads record into this one list, so an exact match also shows that the refused call for
  // port 3 produced no rumble.
  EXPECT_EQ(Rumbles(), expected);
}

TEST_F(SDLInputDriverTest, APadThatWillNotOpenIsTriedEveryCallAndWarnedAboutOnce) {
  bool refuse = true;
  uint32_t attempts = 0;
  // The driver opens controllers through this function. It captures refuse by reference, so the
  // test can change the outcome while the driver is running.
  SDLInputDriver driver([&](int index) -> SDL_GameController* {
    ++attempts;
    if (refuse) {
      // This text becomes SDL's current error, and the warning is later recognised by it.
      SDL_SetError("refused by the test");
      return nullptr;
    }
    return SDL_GameControllerOpen(index);
  });
  ASSERT_EQ(driver.Setup(), status::kSuccess);
  fwk::test::CategoryCapture input("input");
  AttachPad();
  SDL_GameControllerUpdate();

  // What a game asks of every port each frame.
  const auto poll_frames = [&driver](int frames) {
    for (int frame = 0; frame < frames; ++frame) {
      for (uint32_t user = 0; user < kMaxUsers; ++user) {
        XInputCapabilities caps;
        EXPECT_EQ(driver.GetCapabilities(user, 0, &caps), kInputDeviceNotConnected);
        EXPECT_EQ(StateOf(driver, user), kInputDeviceNotConnected);
      }
    }
  };
  // Counts warnings that carry the opener's error text; each comparison adds 0 or 1.
  const auto warnings = [&input] {
    int count = 0;
    for (const fwk::test::CapturedLine& line : input.Lines()) {
      count += line.level == spdlog::level::warn &&
               line.text.find("could not be opened: refused by the test") != std::string::npos;
    }
    return count;
  };
  poll_frames(3);
  EXPECT_EQ(warnings(), 1);
  // Three frames, each port, two calls: with one pad waiting, each call makes one attempt,
  // whichever port it asks about.
  EXPECT_EQ(attempts, 3 * kMaxUsers * 2);

  AttachPad();  // another controller gets its own warning
  SDL_GameControllerUpdate();
  poll_frames(2);
  EXPECT_EQ(warnings(), 2);

  refuse = false;  // they open at the next call
  EXPECT_EQ(StateOf(driver, 0), kInputSuccess);
  EXPECT_EQ(StateOf(driver, 1), kInputSuccess);
  EXPECT_EQ(warnings(), 2);
}

}  // namespace
}  // namespace loom::input::sdl
