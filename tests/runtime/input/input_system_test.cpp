/*
 * Checks how InputSystem joins several drivers into the ports a game polls, and how the scripted
 * driver used for that behaves by itself. Tests usually hand two scripted drivers to a system,
 * keep plain pointers to them, change pads through those pointers and read the result back through
 * the system. Connection changes, lost pads and packet numbers are worked out from successive
 * GetState calls, so the order of plugging and polling is part of what such a test says. Two small
 * hand-written drivers cover a failing start, window hand-over, destruction order and a port
 * served by something that is not a controller.
 */
#include "runtime/input/input_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/input/scripted_input_driver.h"
#include "tests/runtime/input/gamepad_printer.h"

namespace loom::input {

namespace {

// A driver that fails to start, or that notes its window and its end, for the system's
// bookkeeping.
class RecordingDriver final : public InputDriver {
 public:
  RecordingDriver(std::string name, std::vector<std::string>* journal, Status setup_status)
      : name_(std::move(name)), journal_(journal), setup_status_(setup_status) {}
  // Writing the entry here lets a test see exactly when the system lets go of the driver, whether
  // after a failed start or at its own end.
  ~RecordingDriver() override { journal_->push_back("destroyed " + name_); }

  Status Setup() override {
    journal_->push_back("setup " + name_);
    // The entry is written before the status is returned, so a failed start leaves its mark in the
    // journal too.
    return setup_status_;
  }
  // This and the three calls below answer "not connected" for any port, so the driver takes part
  // in the bookkeeping without serving input.
  uint32_t GetCapabilities(uint32_t, uint32_t, XInputCapabilities*) override {
    return kInputDeviceNotConnected;
  }
  uint32_t GetState(uint32_t, XInputState*) override { return kInputDeviceNotConnected; }
  uint32_t SetState(uint32_t, const XInputVibration&) override { return kInputDeviceNotConnected; }
  uint32_t GetKeystroke(uint32_t, uint32_t, XInputKeystroke*) override {
    return kInputDeviceNotConnected;
  }
  void AttachWindow(ui::Window* window) override { window_ = window; }

  // Public so that a test can read which window the system passed on last; null until one is
  // attached.
  ui::Window* window_ = nullptr;

 private:
  std::string name_;
  // Borrowed: the journal must outlive the driver, because the destructor appends to it.
  std::vector<std::string>* journal_;
  Status setup_status_;
};

// The system never looks inside the window; any distinct address stands for one.
ui::Window* FakeWindow(int& object) { return reinterpret_cast<ui::Window*>(&object); }

// The system owns both drivers once they are added; first and second are borrowed and valid only
// while it lives.
struct Drivers {
  InputSystem system;
  ScriptedInputDriver* first = nullptr;
  ScriptedInputDriver* second = nullptr;
};

// Two scripted drivers, added in that order.
std::unique_ptr<Drivers> MakeTwoDrivers() {
  auto drivers = std::make_unique<Drivers>();
  auto first = std::make_unique<ScriptedInputDriver>();
  auto second = std::make_unique<ScriptedInputDriver>();
  // The plain pointers are taken before the moves below, which leave the local unique_ptrs empty.
  drivers->first = first.get();
  drivers->second = second.get();
  // EXPECT, not ASSERT: googletest's ASSERT macros return without a value, which does not compile
  // in a function that returns one.
  EXPECT_EQ(drivers->system.AddDriver(std::move(first)), status::kSuccess);
  EXPECT_EQ(drivers->system.AddDriver(std::move(second)), status::kSuccess);
  return drivers;
}

// Drops the reading and keeps the code. Tests also call it purely for the poll, since a poll is
// what makes the system notice a pad coming or going.
uint32_t StateResult(InputSystem& system, uint32_t user) {
  XInputState state;
  return system.GetState(user, &state);
}

// A failed poll is reported here but does not stop the test; the caller then compares whatever the
// default record holds.
GamepadState StateOf(InputSystem& system, uint32_t user) {
  XInputState state;
  EXPECT_EQ(system.GetState(user, &state), kInputSuccess);
  return FromRecord(state.gamepad);
}

// Port 1 is the one port served, which sets a port in range with nobody on it (0) against ports
// out of range (4, 5 and 0xFF).
TEST(InputSystemTest, AnswersTheConsoleCodesForPortsThatNoDriverServes) {
  auto drivers = MakeTwoDrivers();
  drivers->second->Connect(1);
  InputSystem& system = drivers->system;
  XInputState state;
  XInputCapabilities caps;
  XInputKeystroke keystroke;
  const XInputVibration vibration;

  struct Case {
    const char* what;
    uint32_t result;
    uint32_t expected;
  };
  // The calls run here, in the order written, while the array is being filled; the loop below only
  // compares codes. kAnyUser is no port for GetState, but for GetKeystroke it means whichever port
  // has something.
  const Case cases[] = {
      {"state, nobody on port 0", system.GetState(0, &state), kInputDeviceNotConnected},
      {"state, port 1", system.GetState(1, &state), kInputSuccess},
      {"state, port 4", system.GetState(4, &state), kInputDeviceNotConnected},
      {"state, port 0xFF", system.GetState(kAnyUser, &state), kInputDeviceNotConnected},
      {"capabilities, port 0", system.GetCapabilities(0, 0, &caps), kInputDeviceNotConnected},
      {"capabilities, port 1", system.GetCapabilities(1, 0, &caps), kInputSuccess},
      {"rumble, port 0", system.SetState(0, &vibration), kInputDeviceNotConnected},
      {"rumble, port 1", system.SetState(1, &vibration), kInputSuccess},
      {"keystroke, port 0", system.GetKeystroke(0, 0, &keystroke), kInputDeviceNotConnected},
      {"keystroke, port 1, none queued", system.GetKeystroke(1, 0, &keystroke), kInputEmpty},
      {"keystroke, any port, none queued", system.GetKeystroke(kAnyUser, 0, &keystroke),
       kInputEmpty},
      {"keystroke, port 5", system.GetKeystroke(5, 0, &keystroke), kInputDeviceNotConnected},
      {"state, no record", system.GetState(1, nullptr), kInputBadArguments},
      {"capabilities, no record", system.GetCapabilities(1, 0, nullptr), kInputBadArguments},
      {"rumble, no record", system.SetState(1, nullptr), kInputBadArguments},
      {"keystroke, no record", system.GetKeystroke(1, 0, nullptr), kInputBadArguments},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, c.expected) << c.what;
  }

  // With no drivers at all, asking any port for a keystroke gives "not connected"; above, the same
  // question gave "empty" because port 1 was served.
  InputSystem empty;
  EXPECT_EQ(empty.GetState(0, &state), kInputDeviceNotConnected);
  EXPECT_EQ(empty.GetKeystroke(kAnyUser, 0, &keystroke), kInputDeviceNotConnected);
}

TEST(InputSystemTest, DriversServingOnePortActAsOneDevice) {
  auto drivers = MakeTwoDrivers();
  drivers->first->Connect(0);
  drivers->second->Connect(0);

  struct Case {
    const char* what;
    GamepadState first;
    GamepadState second;
    GamepadState combined;
  };
  // Each control is joined by its own rule. Buttons are united. Triggers are compared side by
  // side, so left 90 comes from the second pad and right 200 from the first. For a stick axis the
  // larger distance from zero wins with its sign kept: -32768 beats 32767 by one, a distance that
  // does not fit in a signed 16-bit value.
  const Case cases[] = {
      {"buttons held on either",
       {.buttons = kButtonA | kDpadUp},
       {.buttons = kButtonA | kStart},
       {.buttons = kButtonA | kDpadUp | kStart}},
      {"the further pressed trigger",
       {.left_trigger = 10, .right_trigger = 200},
       {.left_trigger = 90, .right_trigger = 5},
       {.left_trigger = 90, .right_trigger = 200}},
      // A resting device must not cancel or halve the other's stick.
      {"the axis further from rest",
       {.thumb_lx = -32768, .thumb_ly = 100, .thumb_rx = 0, .thumb_ry = -5},
       {.thumb_lx = 32767, .thumb_ly = -20000, .thumb_rx = 7, .thumb_ry = 0},
       {.thumb_lx = -32768, .thumb_ly = -20000, .thumb_rx = 7, .thumb_ry = -5}},
  };
  for (const Case& c : cases) {
    // Both pads are set in each round and unnamed fields are zero, so nothing from the previous
    // case leaks into the next.
    drivers->first->SetGamepad(0, c.first);
    drivers->second->SetGamepad(0, c.second);
    EXPECT_EQ(StateOf(drivers->system, 0), c.combined) << c.what;
  }

  // A port served by one driver alone is that driver's reading.
  drivers->second->Connect(2);
  // The first driver is not connected to port 2, so it must add nothing here, not even a rest
  // reading.
  drivers->second->SetGamepad(2, {.buttons = kButtonY, .thumb_ry = -1234});
  EXPECT_EQ(StateOf(drivers->system, 2), (GamepadState{.buttons = kButtonY, .thumb_ry = -1234}));
}

TEST(InputSystemTest, CapabilitiesJoinWhatEveryDriverOfThePortHas) {
  auto drivers = MakeTwoDrivers();
  // A keyboard standing in for a pad: D-pad, Start, A, B, X, Y and the right trigger only.
  XInputCapabilities keyboard;
  keyboard.type = kDeviceTypeGamepad;
  keyboard.sub_type = kDeviceSubtypeGamepad;
  keyboard.gamepad.buttons = 0xF01F;
  keyboard.gamepad.right_trigger = 0xFF;
  drivers->first->Connect(0, keyboard);
  XInputCapabilities wheel = StandardGamepadCapabilities(/*rumble=*/true);
  // Made different from the keyboard's on purpose: with equal subtypes the check below could not
  // tell whose was reported.
  wheel.sub_type = 2;
  drivers->second->Connect(0, wheel);

  XInputCapabilities caps;
  ASSERT_EQ(drivers->system.GetCapabilities(0, 1, &caps), kInputSuccess);
  EXPECT_EQ(caps.sub_type, kDeviceSubtypeGamepad);  // the first driver's
  // 0xF01F joined with the pad's buttons. The added bits, 0x03E0, are ones the keyboard lacks, so
  // they must come from the second driver, as must the left trigger and the motor.
  EXPECT_EQ(caps.gamepad.buttons, 0xF3FF);
  EXPECT_EQ(caps.gamepad.left_trigger, 0xFF);
  EXPECT_EQ(caps.vibration.left_motor_speed, 0xFFFF);

  drivers->second->Disconnect(0);
  // The same record is used again, so the zeros below also show that the call overwrites it
  // instead of adding to what it held.
  ASSERT_EQ(drivers->system.GetCapabilities(0, 1, &caps), kInputSuccess);
  EXPECT_EQ(caps.gamepad.buttons, 0xF01F);
  EXPECT_EQ(caps.gamepad.left_trigger, 0);
  EXPECT_EQ(caps.vibration.left_motor_speed, 0);
}

// The order of drivers outranks the order of queueing: the first driver's queue is emptied before
// the second's is looked at, and within one driver the older keystroke comes first.
TEST(InputSystemTest, KeystrokesComeFromTheDriversInTheOrderTheyWereAdded) {
  auto drivers = MakeTwoDrivers();
  drivers->first->Connect(0);
  drivers->second->Connect(0);
  drivers->second->Connect(1);
  drivers->second->QueueKeystroke(0, 0x5800, kKeystrokeKeyDown);
  drivers->first->QueueKeystroke(0, 0x5810, kKeystrokeKeyDown);
  drivers->second->QueueKeystroke(1, 0x5801, kKeystrokeKeyUp);
  drivers->first->QueueKeystroke(0, 0x5810, kKeystrokeKeyUp);

  struct Expected {
    uint32_t asked;
    uint16_t key;
    uint16_t flags;
    uint8_t user;
  };
  // Trace: the first driver holds 0x5810 down then up, the second 0x5800 on port 0 then 0x5801 on
  // port 1. Asking port 0 and then any port three times takes them in just that order, and
  // user_index tells an any-port caller which port it was.
  const Expected expected[] = {
      {0, 0x5810, kKeystrokeKeyDown, 0},  // the first driver's, though queued later
      {kAnyUser, 0x5810, kKeystrokeKeyUp, 0},
      {kAnyUser, 0x5800, kKeystrokeKeyDown, 0},
      {kAnyUser, 0x5801, kKeystrokeKeyUp, 1},
  };
  for (const Expected& e : expected) {
    XInputKeystroke keystroke;
    ASSERT_EQ(drivers->system.GetKeystroke(e.asked, 0, &keystroke), kInputSuccess);
    EXPECT_EQ(keystroke.virtual_key, e.key);
    EXPECT_EQ(keystroke.flags, e.flags);
    EXPECT_EQ(keystroke.user_index, e.user);
  }
  // All four are taken, but the ports are still served, hence "empty" and not "not connected".
  XInputKeystroke keystroke;
  EXPECT_EQ(drivers->system.GetKeystroke(kAnyUser, 0, &keystroke), kInputEmpty);
}

TEST(InputSystemTest, TheGameGetsNoInputWhileTheActiveCallbackSaysNo) {
  auto drivers = MakeTwoDrivers();
  ScriptedInputDriver& pad = *drivers->first;
  InputSystem& system = drivers->system;
  pad.Connect(0);
  pad.SetGamepad(0, {.buttons = kButtonA, .right_trigger = 255, .thumb_lx = 3000});
  bool active = true;
  int asked = 0;
  // Both variables are captured by reference, so the test switches the gate by assigning to active
  // and counts the questions in asked.
  system.SetActiveCallback([&] {
    ++asked;
    return active;
  });
  EXPECT_TRUE(system.IsActive());

  XInputState before;
  ASSERT_EQ(system.GetState(0, &before), kInputSuccess);
  EXPECT_EQ(before.gamepad.buttons, kButtonA);

  active = false;
  XInputState gated;
  // The gated poll must still succeed: "not connected" would look to the game like a pad pulled
  // out.
  ASSERT_EQ(system.GetState(0, &gated), kInputSuccess);  // still connected
  EXPECT_EQ(FromRecord(gated.gamepad), GamepadState{});
  // Going to rest is a change of reading, so it needs a new packet number; a game that skips
  // unchanged packets would otherwise go on seeing A held.
  EXPECT_NE(gated.packet_number, before.packet_number);

  pad.QueueKeystroke(0, 0x5800, kKeystrokeKeyDown);
  XInputKeystroke keystroke;
  // The gated call reports nothing yet still takes the keystroke from the driver. Left in the
  // queue, it would reach the game late, once input is back.
  EXPECT_EQ(system.GetKeystroke(0, 0, &keystroke), kInputEmpty);

  // Capabilities and rumble are not input: they pass.
  XInputCapabilities caps;
  EXPECT_EQ(system.GetCapabilities(0, 0, &caps), kInputSuccess);
  XInputVibration vibration;
  vibration.left_motor_speed = 1000;
  EXPECT_EQ(system.SetState(0, &vibration), kInputSuccess);
  EXPECT_EQ(pad.Vibrations(0).size(), 1u);

  // Back with the game: the reading returns and the keystroke taken meanwhile stays gone.
  active = true;
  XInputState after;
  ASSERT_EQ(system.GetState(0, &after), kInputSuccess);
  EXPECT_EQ(after.gamepad.buttons, kButtonA);
  EXPECT_NE(after.packet_number, gated.packet_number);
  EXPECT_EQ(system.GetKeystroke(0, 0, &keystroke), kInputEmpty);
  // Six calls so far depend on the gate: one IsActive, three GetState and two GetKeystroke. The
  // bound sits just below that, so the exact number of questions is not fixed.
  EXPECT_GE(asked, 5);  // asked on every call, never cached

  // A null callback removes the gate. active is then set to false to show that the old callback is
  // no longer consulted.
  system.SetActiveCallback(nullptr);
  active = false;
  EXPECT_TRUE(system.IsActive());
  EXPECT_EQ(StateOf(system, 0).buttons, kButtonA);
}

TEST(InputSystemTest, PacketNumbersChangeExactlyWhenTheReadingDoes) {
  auto drivers = MakeTwoDrivers();
  InputSystem& system = drivers->system;
  drivers->first->Connect(0);
  drivers->first->SetGamepad(0, {.buttons = kStart});
  // Each call is a real poll, so calling it twice in a row is itself the check that polling alone
  // does not move the number.
  const auto packet = [&] {
    XInputState state;
    EXPECT_EQ(system.GetState(0, &state), kInputSuccess);
    return static_cast<uint32_t>(state.packet_number);
  };
  const uint32_t first = packet();
  EXPECT_EQ(packet(), first);
  // The second driver joins with a rest reading: the combination is unchanged.
  drivers->second->Connect(0);
  EXPECT_EQ(packet(), first);
  // The port now reads Start and Back together, though neither pad holds both: the number follows
  // the joined reading, not a single driver's.
  drivers->second->SetGamepad(0, {.buttons = kBack});
  const uint32_t changed = packet();
  EXPECT_NE(changed, first);
  // Unplugged and plugged in again with the same reading: a new packet all the same.
  drivers->first->Disconnect(0);
  drivers->second->Disconnect(0);
  // This poll with both pads out is what lets the system see the port empty; without it the
  // unplugging would fall between two polls.
  EXPECT_EQ(StateResult(system, 0), kInputDeviceNotConnected);
  drivers->first->Connect(0);
  drivers->first->SetGamepad(0, {.buttons = kBack});
  EXPECT_NE(packet(), changed);
}

// Only a change between two polls of a port is a change: a pad present at the first poll is not
// reported, a pad that stays is not reported again, and a second driver on the same port (the
// keyboard beside a pad) keeps the port connected when the other goes.
TEST(InputSystemTest, TheConnectionCallbackHearsEachChangeSeenByThePolls) {
  auto drivers = MakeTwoDrivers();
  std::vector<uint32_t> heard;
  // The callback gets the whole set of connected ports as a mask, bit n for port n, not just the
  // port that changed.
  drivers->system.SetConnectionCallback([&](uint32_t connected) { heard.push_back(connected); });
  drivers->first->Connect(0);
  // This first round gives each port a known starting state. Ports 1 to 3 are seen empty here,
  // which is why a pad arriving on port 1 later counts as a change.
  for (uint32_t port = 0; port < kMaxUsers; ++port) StateResult(drivers->system, port);
  EXPECT_TRUE(heard.empty());

  drivers->first->Connect(1);
  StateResult(drivers->system, 1);
  StateResult(drivers->system, 1);
  // The second driver joins port 0 and the first leaves it between two polls, so the next poll
  // finds the port connected as before and nothing is reported.
  drivers->second->Connect(0);
  drivers->first->Disconnect(0);
  StateResult(drivers->system, 0);
  drivers->first->Disconnect(1);
  StateResult(drivers->system, 1);
  StateResult(drivers->system, 1);
  drivers->second->Disconnect(0);
  StateResult(drivers->system, 0);
  // 0b11 when port 1 joins port 0, 0b01 when port 1 goes, 0b00 when the last driver leaves port 0.
  // The repeated polls of port 1 add nothing.
  EXPECT_EQ(heard, (std::vector<uint32_t>{0b11, 0b01, 0b00}));

  // An empty function switches the reports off: port 3 is newly connected below, yet the count
  // stays at three.
  drivers->system.SetConnectionCallback({});
  drivers->first->Connect(3);
  StateResult(drivers->system, 3);
  EXPECT_EQ(heard.size(), 3u);
}

// Answers port 0 whatever is plugged in, as the keyboard does.
class StandInDriver final : public InputDriver {
 public:
  Status Setup() override { return status::kSuccess; }
  uint32_t GetCapabilities(uint32_t, uint32_t, XInputCapabilities*) override {
    return kInputDeviceNotConnected;
  }
  uint32_t GetState(uint32_t user, XInputState* out) override {
    // The answer depends on the port alone, so port 0 stays connected for the game, at rest, with
    // no pad plugged in.
    if (user != 0) return kInputDeviceNotConnected;
    *out = XInputState{};
    return kInputSuccess;
  }
  uint32_t SetState(uint32_t, const XInputVibration&) override { return kInputSuccess; }
  uint32_t GetKeystroke(uint32_t, uint32_t, XInputKeystroke*) override { return kInputEmpty; }
  // Lets the system tell this driver from a pad: it keeps a port connected, but its presence does
  // not hide that the last controller has left.
  bool IsController() const override { return false; }
};

// A pad pulled out of the port the stand-in keeps connected: the port stays connected, the
// callback hears of it and the port is named lost once; a pad plugged in again, or pulled out of
// a port nobody else serves (which the connection itself says), is no loss.
TEST(InputSystemTest, APadLeavingThePortAStandInServesIsNamedOnce) {
  InputSystem system;
  auto pads = std::make_unique<ScriptedInputDriver>();
  // Taken before the move below; the system owns the driver from then on, and the test works the
  // pads through this reference.
  ScriptedInputDriver& pad = *pads;
  ASSERT_EQ(system.AddDriver(std::move(pads)), status::kSuccess);
  ASSERT_EQ(system.AddDriver(std::make_unique<StandInDriver>()), status::kSuccess);
  std::vector<uint32_t> heard;
  system.SetConnectionCallback([&](uint32_t connected) { heard.push_back(connected); });
  pad.Connect(0);
  pad.Connect(1);
  // First polls of both ports, the baseline: pads already present are neither reported nor counted
  // as lost.
  StateResult(system, 0);
  StateResult(system, 1);
  EXPECT_EQ(system.TakeControllersLost(), 0u);

  pad.Disconnect(0);
  EXPECT_EQ(StateResult(system, 0), kInputSuccess) << "the stand-in keeps the port";
  StateResult(system, 0);
  // The mask is the same as before the pad left, so the callback fires for the change of
  // controller, not for a change of mask. The second poll adds no entry.
  EXPECT_EQ(heard, (std::vector<uint32_t>{0b11}));
  // Bit n stands for port n, as in the callback's mask. Taking the set clears it, so one loss is
  // handed out once.
  EXPECT_EQ(system.TakeControllersLost(), 0b01u);
  EXPECT_EQ(system.TakeControllersLost(), 0u) << "named once";

  pad.Connect(0);
  StateResult(system, 0);
  pad.Disconnect(1);
  StateResult(system, 1);
  EXPECT_EQ(heard, (std::vector<uint32_t>{0b11, 0b11, 0b01}));
  EXPECT_EQ(system.TakeControllersLost(), 0u);
}

TEST(InputSystemTest, RumbleReachesEveryDriverServingThePort) {
  auto drivers = MakeTwoDrivers();
  drivers->first->Connect(0);
  drivers->second->Connect(0);
  // Port 1 is served but never addressed, so its empty list at the end shows that a command stays
  // on its own port.
  drivers->second->Connect(1);
  XInputVibration vibration;
  vibration.left_motor_speed = 0xFFFF;
  vibration.right_motor_speed = 0x1234;
  ASSERT_EQ(drivers->system.SetState(0, &vibration), kInputSuccess);
  // Only the left motor changes; the right keeps 0x1234. A stop is an ordinary command and must be
  // passed on like one.
  vibration.left_motor_speed = 0;
  ASSERT_EQ(drivers->system.SetState(0, &vibration), kInputSuccess);

  for (ScriptedInputDriver* driver : {drivers->first, drivers->second}) {
    // The scripted driver keeps each command in order, so a repeated, dropped or swapped one would
    // show here, not just a wrong last state.
    const std::vector<XInputVibration> sent = driver->Vibrations(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].left_motor_speed, 0xFFFF);
    EXPECT_EQ(sent[0].right_motor_speed, 0x1234);
    EXPECT_EQ(sent[1].left_motor_speed, 0);
  }
  EXPECT_TRUE(drivers->second->Vibrations(1).empty());
}

TEST(InputSystemTest, StoppingAllVibrationStillsEveryMotorOfEveryDriver) {
  auto drivers = MakeTwoDrivers();
  drivers->first->Connect(0);
  drivers->first->Connect(3);
  drivers->second->Connect(1);
  XInputVibration running;
  running.left_motor_speed = 0x8000;
  running.right_motor_speed = 0xFFFF;
  // Port 2 is left out because neither driver serves it, and SetState would answer "not
  // connected".
  for (uint32_t user : {0u, 1u, 3u}) {
    ASSERT_EQ(drivers->system.SetState(user, &running), kInputSuccess);
  }

  drivers->system.StopAllVibration();

  struct Expected {
    ScriptedInputDriver* driver;
    uint32_t user;
  };
  for (const Expected& port :
       {Expected{drivers->first, 0}, Expected{drivers->first, 3}, Expected{drivers->second, 1}}) {
    const std::vector<XInputVibration> sent = port.driver->Vibrations(port.user);
    // One running command and exactly one stop: a driver must not be stilled twice, even though
    // the two drivers serve different ports.
    ASSERT_EQ(sent.size(), 2u) << "port " << port.user;
    EXPECT_EQ(sent.back().left_motor_speed, 0) << "port " << port.user;
    EXPECT_EQ(sent.back().right_motor_speed, 0) << "port " << port.user;
  }
}

TEST(InputSystemTest, DriversStartJoinTheWindowAndEndInReverseOrder) {
  // Declared outside the inner block so that it outlives the system, whose drivers still write to
  // it while they are destroyed.
  std::vector<std::string> journal;
  int window_object = 0;
  ui::Window* const window = FakeWindow(window_object);
  RecordingDriver* early = nullptr;
  RecordingDriver* late = nullptr;
  {
    InputSystem system;
    // A null driver is refused and changes nothing: it is missing from the count and the journal
    // below.
    EXPECT_EQ(system.AddDriver(nullptr), status::kInvalidParameter);
    auto early_owned = std::make_unique<RecordingDriver>("early", &journal, status::kSuccess);
    early = early_owned.get();
    ASSERT_EQ(system.AddDriver(std::move(early_owned)), status::kSuccess);
    system.AttachWindow(window);
    EXPECT_EQ(early->window_, window);

    // The refused driver is destroyed before the next one is added, which is why "destroyed
    // broken" comes ahead of "setup late" in the journal.
    EXPECT_EQ(system.AddDriver(
                  std::make_unique<RecordingDriver>("broken", &journal, status::kUnsuccessful)),
              status::kUnsuccessful);
    auto late_owned = std::make_unique<RecordingDriver>("late", &journal, status::kSuccess);
    late = late_owned.get();
    ASSERT_EQ(system.AddDriver(std::move(late_owned)), status::kSuccess);
    EXPECT_EQ(late->window_, window);  // given the window on arrival
    // Early and late; the driver that failed to start is not counted.
    EXPECT_EQ(system.driver_count(), 2u);
    // Both drivers have this type, and the one added first is returned. A type that nobody added
    // gives null.
    EXPECT_EQ(system.FindDriver<RecordingDriver>(), early);
    EXPECT_EQ(system.FindDriver<ScriptedInputDriver>(), nullptr);

    system.AttachWindow(nullptr);
    EXPECT_EQ(early->window_, nullptr);
    EXPECT_EQ(late->window_, nullptr);
    EXPECT_EQ(system.window(), nullptr);
  }
  // The block's end has destroyed the system, so early and late dangle from here on and only the
  // journal may be read.
  const std::vector<std::string> expected = {"setup early", "setup broken",   "destroyed broken",
                                             "setup late",  "destroyed late", "destroyed early"};
  EXPECT_EQ(journal, expected);
}

TEST(ScriptedInputDriverTest, ReadingsRoundTripThroughTheConsoleRecord) {
  ScriptedInputDriver driver;
  driver.Connect(3);
  // Ends of the ranges and values that reveal a byte-order slip: 256 is 0x0100, which becomes 1 if
  // its bytes are swapped on one side only.
  const GamepadState extremes{.buttons = 0xF3FF,
                              .left_trigger = 255,
                              .right_trigger = 1,
                              .thumb_lx = -32768,
                              .thumb_ly = 32767,
                              .thumb_rx = -1,
                              .thumb_ry = 256};
  driver.SetGamepad(3, extremes);
  XInputState state;
  ASSERT_EQ(driver.GetState(3, &state), kInputSuccess);
  EXPECT_EQ(FromRecord(state.gamepad), extremes);
  // Console byte order in the record: buttons 0xF3FF, then the triggers, then left X 0x8000.
  unsigned char bytes[sizeof(XInputState)];
  // Copied out as raw bytes because reading through the fields would give converted values and
  // hide the stored order.
  std::memcpy(bytes, &state, sizeof(state));
  // The gamepad starts at byte 4, after the packet number. The high byte comes first, so 0xF3FF is
  // F3 FF, and left X, -32768 or 0x8000, is 80 00 at bytes 8 and 9.
  EXPECT_EQ(bytes[4], 0xF3);
  EXPECT_EQ(bytes[5], 0xFF);
  EXPECT_EQ(bytes[6], 255);
  EXPECT_EQ(bytes[7], 1);
  EXPECT_EQ(bytes[8], 0x80);
  EXPECT_EQ(bytes[9], 0x00);
}

TEST(ScriptedInputDriverTest, QueuedReadingsAreTakenOnePerPollAndTheLastStays) {
  ScriptedInputDriver driver;
  driver.Connect(0);
  // The middle reading, with nothing held, makes A and B two separate presses; each needs its own
  // poll to be seen.
  driver.QueueGamepads(0, {{.buttons = kButtonA}, {.buttons = 0}, {.buttons = kButtonB}});
  const auto poll = [&] {
    XInputState state;
    EXPECT_EQ(driver.GetState(0, &state), kInputSuccess);
    return static_cast<uint16_t>(state.gamepad.buttons);
  };
  EXPECT_EQ(poll(), kButtonA);
  EXPECT_EQ(poll(), 0);
  EXPECT_EQ(poll(), kButtonB);
  EXPECT_EQ(poll(), kButtonB);
  // Three polls used up the queue and the fourth repeated B, and all four are counted.
  EXPECT_EQ(driver.StatePolls(0), 4u);

  // Queued before the pad is pulled, to show at the end that a disconnect drops waiting keystrokes
  // along with the reading.
  driver.QueueKeystroke(0, 0x5814, kKeystrokeKeyDown);
  driver.Disconnect(0);
  XInputState state;
  XInputKeystroke keystroke;
  EXPECT_EQ(driver.GetState(0, &state), kInputDeviceNotConnected);
  driver.Connect(0);
  EXPECT_EQ(poll(), 0);  // the old reading went with the disconnect
  EXPECT_EQ(driver.GetKeystroke(0, 0, &keystroke), kInputEmpty);
}

TEST(CreateDefaultInputSystemTest, HeadlessHasTheScriptedDriverWithNothingConnected) {
  const std::unique_ptr<InputSystem> system = CreateDefaultInputSystem(/*headless=*/true);
  ASSERT_NE(system, nullptr);
  // Looked up by type, since the factory hands back just the system; the pointer is borrowed from
  // it.
  ScriptedInputDriver* scripted = system->FindDriver<ScriptedInputDriver>();
  ASSERT_NE(scripted, nullptr);
  for (uint32_t user = 0; user < kMaxUsers; ++user) {
    EXPECT_EQ(StateResult(*system, user), kInputDeviceNotConnected);
  }
  // Plugging in through the found pointer changes what the system answers, so it is the driver the
  // system really asks.
  scripted->Connect(1);
  XInputCapabilities caps;
  EXPECT_EQ(system->GetCapabilities(1, 0, &caps), kInputSuccess);
}

}  // namespace
}  // namespace loom::input
