/*
 * Feeds scripted gamepad readings through a real input system into the four pads and checks what
 * the pads answer about held, pressed and auto-repeated inputs, analog values and rumble. A
 * reading goes from the driver's port through the current input system to UpdatePads, which fills
 * each pad's current block; press edges come from comparing that with the previous one. Tests of
 * exact thresholds skip this path and write a PadState by hand. The input system must be installed
 * as the current one before pads are updated, and the repeat delay and interval are global
 * settings that the fixture sets again for each test.
 */
#include "game/gameplay/pads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "game/module_data.h"
#include "runtime/input/input_system.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/xinput_api.h"

namespace game {
namespace {

using loom::input::GamepadState;
using loom::input::InputSystem;
using loom::input::ScriptedInputDriver;

// The four pads over a real input system whose scripted driver plays each port's readings.
class PadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    auto driver = std::make_unique<ScriptedInputDriver>();
    // The raw pointer is taken before the driver moves into the system, which owns it from then
    // on; tests use it to script readings and to see the vibrations sent.
    driver_ = driver.get();
    ASSERT_EQ(system_.AddDriver(std::move(driver)), loom::status::kSuccess);
    loom::input::SetCurrentInputSystem(&system_);
    PadRepeatDelay() = 3;
    PadRepeatInterval() = 2;
    InitPads(pads_);
  }
  // The current system is a global pointer, so it is withdrawn before system_ is destroyed. The
  // XInputApi test counts on finding none installed.
  void TearDown() override { loom::input::ClearCurrentInputSystem(&system_); }

  // One frame with port 0 reading `state`.
  PadState& Frame(const GamepadState& state) {
    // The returned reference is to the same pad each time, so a test can keep it and watch later
    // frames through it.
    driver_->SetGamepad(0, state);
    UpdatePads(pads_);
    return pads_[0];
  }
  static GamepadState Buttons(uint16_t buttons) {
    GamepadState state;
    state.buttons = buttons;
    return state;
  }

  InputSystem system_;
  ScriptedInputDriver* driver_ = nullptr;
  PadArray pads_;
};

// -1 stands for no held input and for a countdown that isn't running. 0 can't serve for the
// former, since it is a real input number.
TEST_F(PadsTest, InitSetsDefaultsAndPorts) {
  for (int k = 0; k < kPadCount; ++k) {
    EXPECT_EQ(pads_[k].port, k);
    EXPECT_EQ(pads_[k].rumbleScale, md::Data().kPadInitialRumbleScale);
    EXPECT_EQ(pads_[k].heldInput, -1);
    EXPECT_EQ(pads_[k].repeatDelayCountdown, -1);
    EXPECT_EQ(pads_[k].repeatIntervalCountdown, -1);
    EXPECT_EQ(pads_[k].connected, 0);
  }
}

TEST_F(PadsTest, ButtonsMapToTheirInputs) {
  driver_->Connect(0);
  const struct {
    uint16_t mask;
    uint32_t input;
  } cases[] = {{0x0001, 0},  {0x0002, 1},  {0x0004, 2},  {0x0008, 3},  {0x1000, 4},
               {0x2000, 5},  {0x4000, 6},  {0x8000, 7},  {0x0100, 16}, {0x0200, 17},
               {0x0040, 20}, {0x0080, 21}, {0x0010, 22}, {0x0020, 23}};
  for (const auto& c : cases) {
    // An empty frame comes first, so each press is an edge from rest and not a change from the
    // mask before.
    Frame({});
    const PadState& pad = Frame(Buttons(c.mask));
    EXPECT_EQ(pad.connected, 1);
    // Asking for each input, not just the expected one, catches a mask that reaches a second
    // input. The numbers left out of the table, 8 to 15, 18 and 19, are the sticks and triggers.
    for (uint32_t input = 0; input < kPadInputCount; ++input) {
      const bool expected = input == c.input;
      EXPECT_EQ(pad.IsDown(input), expected) << "mask " << c.mask << " input " << input;
      EXPECT_EQ(pad.WasPressed(input), expected) << "mask " << c.mask << " input " << input;
      EXPECT_EQ(pad.GetValue(input), expected ? 1.0f : 0.0f);
    }
  }
}

// Each stick axis feeds two inputs, one per direction, and the side it isn't pushed towards reads
// 0, not a negative value. Inputs 8 to 11 are the left stick's left, right, up and down, 12 to 15
// the right stick's, 18 and 19 the triggers.
TEST_F(PadsTest, SticksAndTriggersAreMagnitudesTowardsTheirSide) {
  driver_->Connect(0);
  const auto& md = md::Data();
  GamepadState state;
  state.thumb_lx = -1;
  state.thumb_ly = 32767;
  state.thumb_rx = 20000;
  state.thumb_ry = -32768;
  state.left_trigger = 255;
  state.right_trigger = 0;
  const PadState& pad = Frame(state);
  EXPECT_EQ(pad.GetValue(8), -1.0f * md.kPadLeftFactor);
  EXPECT_EQ(pad.GetValue(9), 0.0f);
  EXPECT_EQ(pad.GetValue(10), 32767.0f * md.kPadUpFactor);
  EXPECT_EQ(pad.GetValue(11), 0.0f);
  EXPECT_EQ(pad.GetValue(12), 0.0f);
  EXPECT_EQ(pad.GetValue(13), 20000.0f * md.kPadRightFactor);
  EXPECT_EQ(pad.GetValue(14), 0.0f);
  // -32768 has no positive 16-bit counterpart, so the sign has to be turned by the float factor,
  // not by negating the integer.
  EXPECT_EQ(pad.GetValue(15), -32768.0f * md.kPadDownFactor);
  EXPECT_EQ(pad.GetValue(18), 255.0f * md.kPadTriggerFactor);
  EXPECT_EQ(pad.GetValue(19), 0.0f);
  for (uint32_t input = 8; input < 16; ++input) EXPECT_GE(pad.GetValue(input), 0.0f) << input;
  // A tiny deflection is inside the dead zone; a full one is down.
  EXPECT_FALSE(pad.IsDown(8));
  EXPECT_TRUE(pad.IsDown(10));
  EXPECT_TRUE(pad.IsDown(15));
  EXPECT_TRUE(pad.IsDown(18));
  EXPECT_FALSE(pad.IsDown(19));
}

TEST_F(PadsTest, InputsFrom24UpAnswerNothing) {
  driver_->Connect(0);
  Frame({});
  const PadState& pad = Frame(Buttons(0xFFFF));
  // All buttons are held, so an index that wrapped round or was masked onto a real button would
  // read as down. 0xFFFFFFFF is what -1, the value for no held input, becomes as an unsigned
  // number.
  for (const uint32_t input : {24u, 25u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(pad.GetValue(input), 0.0f) << input;
    EXPECT_FALSE(pad.IsDown(input)) << input;
    EXPECT_FALSE(pad.WasPressed(input)) << input;
    EXPECT_FALSE(pad.WasTriggered(input)) << input;
  }
}

// The analog edges at the threshold itself: a stick exactly on it is neither down nor pressed,
// a trigger exactly on it reports its press edge while still reading up.
TEST_F(PadsTest, ThresholdEdges) {
  PadState pad;
  const auto& md = md::Data();
  const float stickAt = md.kPadLeftStickThreshold / md.kPadStickTestFactor;
  const float triggerAt = md.kPadTriggerThreshold / md.kPadTriggerTestFactor;
  // Dividing and multiplying back must give the threshold to the last bit; otherwise the checks
  // below would run beside the edge and not on it.
  ASSERT_EQ(stickAt * md.kPadStickTestFactor, md.kPadLeftStickThreshold);
  ASSERT_EQ(triggerAt * md.kPadTriggerTestFactor, md.kPadTriggerThreshold);
  pad.current.sticks[0] = stickAt;
  pad.current.leftTrigger = triggerAt;
  EXPECT_FALSE(pad.IsDown(8));
  EXPECT_FALSE(pad.WasPressed(8));
  EXPECT_FALSE(pad.IsDown(18));
  EXPECT_TRUE(pad.WasPressed(18));
  // One float step above the threshold is enough for both answers to turn true.
  pad.current.sticks[0] = std::nextafter(stickAt, 1.0f);
  EXPECT_TRUE(pad.IsDown(8));
  EXPECT_TRUE(pad.WasPressed(8));
  // With both blocks equal there is no edge left, even for the trigger that sits exactly on its
  // threshold.
  pad.previous = pad.current;
  EXPECT_FALSE(pad.WasPressed(8));
  EXPECT_FALSE(pad.WasPressed(18));
  // NaN isn't greater than the threshold, so the stick reads as up.
  pad.current.sticks[0] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(pad.IsDown(8));
}

// Each stick direction is judged against its own stick's threshold: exactly on it is up, just
// past it is down and pressed.
TEST_F(PadsTest, EachStickDirectionTakesItsOwnSticksThreshold) {
  const auto& md = md::Data();
  // If the two thresholds were equal, a mix-up between the sticks would pass unnoticed.
  ASSERT_NE(md.kPadLeftStickThreshold, md.kPadRightStickThreshold);
  for (uint32_t input = 8; input < 16; ++input) {
    const float threshold = input < 12 ? md.kPadLeftStickThreshold : md.kPadRightStickThreshold;
    const float at = threshold / md.kPadStickTestFactor;
    ASSERT_EQ(at * md.kPadStickTestFactor, threshold) << input;
    // A new pad for each direction has an empty previous block, so going past the threshold is
    // also a press.
    PadState pad;
    pad.current.sticks[input - 8] = at;
    EXPECT_FALSE(pad.IsDown(input)) << input;
    EXPECT_FALSE(pad.WasPressed(input)) << input;
    pad.current.sticks[input - 8] = std::nextafter(at, 1e9f);
    EXPECT_TRUE(pad.IsDown(input)) << input;
    EXPECT_TRUE(pad.WasPressed(input)) << input;
  }
}

// Frames of a button held from frame 0 on that trigger, for delay D and interval R.
TEST_F(PadsTest, AutoRepeatFrames) {
  driver_->Connect(0);
  const struct {
    int32_t delay;
    int32_t interval;
    std::vector<int> frames;
  } cases[] = {
      {3, 2, {0, 3, 6, 9, 12}},
      {1, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {0, 2, {0, 3, 6, 9, 12}},
      {5, 4, {0, 5, 10}},
  };
  // The first repeat comes D frames after the press and the next ones R + 1 frames apart: with D 3
  // and R 2 that is 3, then 6, 9 and 12. A delay of 0 adds no early repeat; the first then comes
  // after R + 1 frames, again at 3. With D 5 and R 4 the repeat at 15 falls outside the 14 frames.
  for (const auto& c : cases) {
    PadRepeatDelay() = c.delay;
    PadRepeatInterval() = c.interval;
    // Releasing the button ends the hold of the case before, so frame 0 is a new press with this
    // case's delay.
    Frame({});
    std::vector<int> triggered;
    int pressed = 0;
    for (int frame = 0; frame < 14; ++frame) {
      const PadState& pad = Frame(Buttons(0x1000));
      if (pad.WasTriggered(4)) triggered.push_back(frame);
      // WasPressed reports the press edge alone, so it counts 1 however often the hold repeats.
      pressed += pad.WasPressed(4) ? 1 : 0;
    }
    EXPECT_EQ(triggered, c.frames) << "D " << c.delay << " R " << c.interval;
    EXPECT_EQ(pressed, 1);
  }
}

// The held input is the lowest one down: releasing it hands the hold to the next with a fresh
// delay.
TEST_F(PadsTest, HeldInputIsTheLowestDown) {
  driver_->Connect(0);
  Frame({});
  PadState& pad = Frame(Buttons(0x1000 | 0x0002));
  EXPECT_EQ(pad.heldInput, 1);
  Frame(Buttons(0x1000 | 0x0002));
  // Input 4 was already down, so taking over the hold isn't a trigger. Its countdown starts at 3
  // in this frame and runs out three frames later, just as after a real press.
  Frame(Buttons(0x1000));
  EXPECT_EQ(pad.heldInput, 4);
  EXPECT_EQ(pad.repeatDelayCountdown, 3);
  EXPECT_FALSE(pad.WasTriggered(4));
  Frame(Buttons(0x1000));
  Frame(Buttons(0x1000));
  EXPECT_FALSE(pad.WasTriggered(4));
  Frame(Buttons(0x1000));
  EXPECT_TRUE(pad.WasTriggered(4));
  Frame({});
  EXPECT_EQ(pad.heldInput, -1);
  EXPECT_EQ(pad.repeatDelayCountdown, -1);
  EXPECT_EQ(pad.repeatIntervalCountdown, -1);
}

TEST_F(PadsTest, DisconnectClearsTheBlockAndKeepsTheHold) {
  driver_->Connect(0);
  Frame({});
  PadState& pad = Frame(Buttons(0x0010));
  // The motor request lives in the same block as the readings, so a disconnect wipes it too;
  // heldInput lies outside the block and stays at 22.
  pad.current.leftMotorSpeed = 0.5f;
  driver_->Disconnect(0);
  UpdatePads(pads_);
  EXPECT_EQ(pad.connected, 0);
  EXPECT_EQ(pad.GetValue(22), 0.0f);
  EXPECT_EQ(pad.current.leftMotorSpeed, 0.0f);
  EXPECT_EQ(pad.heldInput, 22);
  // Plugged in again with the button held: the first frame shows its edge.
  driver_->Connect(0);
  // The cleared block has no button down, so one held throughout looks newly pressed on return.
  Frame(Buttons(0x0010));
  EXPECT_TRUE(pad.WasPressed(22));
  EXPECT_EQ(pads_[1].connected, 0);
}

// The rumble is sent once per change of the request, scaled into the motors' range; requests
// outside it arrive at the nearest end, NaN as a stop.
TEST_F(PadsTest, RumbleIsSentOncePerChange) {
  driver_->Connect(0);
  PadState& pad = pads_[0];
  // A scale of 1 leaves only the rumble factor between request and motor speed, which keeps the
  // expected values simple.
  pad.rumbleScale = 1.0f;
  const float factor = md::Data().kPadRumbleFactor;
  const struct {
    float left;
    float right;
  } requests[] = {{0.5f, 0.25f}, {0.5f, 0.25f}, {0.5f, 0.25f},
                  {1.0f, 0.0f},  {2.0f, -1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
  // Changes are judged on the request as written, before clamping: {2, -1} differs from {1, 0} and
  // is sent, although both arrive as 65535 and 0. The two repeats of the first request send
  // nothing, so six frames give four sends.
  for (const auto& r : requests) {
    pad.current.leftMotorSpeed = r.left;
    pad.current.rightMotorSpeed = r.right;
    UpdatePads(pads_);
  }
  // The NaN request is sent again each frame (it never equals itself) until it changes.
  pad.current.leftMotorSpeed = 0.0f;
  // Going from NaN to 0 is a change and sends one more stop; the second update finds the same
  // request and sends nothing, for five in all.
  UpdatePads(pads_);
  UpdatePads(pads_);
  const auto sent = driver_->Vibrations(0);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {
      {static_cast<uint16_t>(0.5f * factor), static_cast<uint16_t>(0.25f * factor)},
      {65535, 0},
      {65535, 0},
      {0, 0},
      {0, 0},
  };
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t k = 0; k < sent.size(); ++k) {
    EXPECT_EQ(sent[k].left_motor_speed, expected[k].first) << k;
    EXPECT_EQ(sent[k].right_motor_speed, expected[k].second) << k;
  }
  EXPECT_TRUE(driver_->Vibrations(1).empty());
}

// Runs without the fixture, so no system is current at first and both calls must answer not
// connected.
TEST(XInputApi, AnswersFromTheCurrentSystem) {
  loom::input::XInputState state;
  loom::input::XInputVibration vibration;
  ASSERT_EQ(loom::input::CurrentInputSystem(), nullptr);
  EXPECT_EQ(loom::input::XInputGetState(0, &state), loom::input::kInputDeviceNotConnected);
  EXPECT_EQ(loom::input::XInputSetState(0, &vibration), loom::input::kInputDeviceNotConnected);
  {
    InputSystem system;
    auto driver = std::make_unique<ScriptedInputDriver>();
    // Only port 2 is plugged in, which tells a missing pad on port 1 from a missing system. A null
    // state is refused as a bad argument even on the connected port.
    driver->Connect(2);
    ASSERT_EQ(system.AddDriver(std::move(driver)), loom::status::kSuccess);
    loom::input::SetCurrentInputSystem(&system);
    EXPECT_EQ(loom::input::XInputGetState(2, &state), loom::input::kInputSuccess);
    EXPECT_EQ(loom::input::XInputGetState(1, &state), loom::input::kInputDeviceNotConnected);
    EXPECT_EQ(loom::input::XInputGetState(2, nullptr), loom::input::kInputBadArguments);
    EXPECT_EQ(loom::input::XInputSetState(2, &vibration), loom::input::kInputSuccess);
  }
  // A system going away uninstalls itself.
  EXPECT_EQ(loom::input::CurrentInputSystem(), nullptr);
}

}  // namespace
}  // namespace game
