/*
 * Fills the game's pads by hand, runs the translation once, and compares the messages left in the
 * screen manager's queue with the expected names in order. A pad holds the current and the
 * previous frame, and the difference between the two decides whether an input counts as pressed or
 * held. Most tests call PostInputMessages directly; the last one goes through a whole UI frame and
 * counts what reaches the Lua screen. Pads, user records and screen state are shared globals, so
 * the fixture puts them into a known state before each test.
 */
#include "game/script/input_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/flow/game_instance.h"
#include "game/gameplay/pads.h"
#include "game/script/screen_manager.h"
#include "game/script/ui_system.h"
#include "tests/game/script/script_fixture.h"

namespace game {
namespace {

// Byte slots of the digital inputs in a pad's input block.
constexpr int kSlotUp = 2, kSlotLeft = 0, kSlotA = 8, kSlotB = 9, kSlotX = 10, kSlotY = 11;
constexpr int kSlotLB = 6, kSlotStart = 12, kSlotBack = 13;

class InputTranslationTest : public testing::ScriptTest {
 protected:
  // Sets up the conditions under which input is translated: a running screen and every pad counted
  // as active. With allPadsActive set, a test can use pad 0 while no user is signed in.
  void SetUp() override {
    ScriptTest::SetUp();
    Screens().state = ScreenState::kRunning;
    UI().allPadsActive = 1;
    for (PadState& pad : Game().pads) pad = PadState{};
    for (auto& user : Game().userRecords) user.signInState = 0;
  }

  // Returns the names in queue order and empties the queue by zeroing its count, so each call sees
  // only what was posted since the one before.
  std::vector<std::string> Posted() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < Screens().messageCount; ++i) {
      names.emplace_back(Screens().messages[i].Name());
    }
    Screens().messageCount = 0;
    return names;
  }
};

using Names = std::vector<std::string>;

// Each row fills pad 0 from scratch. A slot in nowDown alone is a press; a slot in both lists is
// held. A press of A therefore gives BUTTON_NEXT and BUTTON_A_HELD, while holding it gives
// BUTTON_A_HELD alone.
TEST_F(InputTranslationTest, EachInputPostsItsMessagesInTheMenusOrder) {
  struct Case {
    const char* what;
    std::vector<int> nowDown;     // button slots down this frame
    std::vector<int> beforeDown;  // and in the previous frame
    float leftTrigger;
    float modifier;  // the analog input that turns a trigger press into a combination
    Names expected;
  } cases[] = {
      {"D-pad up press", {kSlotUp}, {}, 0, 0, {"BUTTON_UP_PRESS", "BUTTON_UP"}},
      {"D-pad up held, no repeat step", {kSlotUp}, {kSlotUp}, 0, 0, {}},
      {"D-pad left press", {kSlotLeft}, {}, 0, 0, {"BUTTON_LEFT"}},
      {"A press, then its held message", {kSlotA}, {}, 0, 0, {"BUTTON_NEXT", "BUTTON_A_HELD"}},
      {"A held", {kSlotA}, {kSlotA}, 0, 0, {"BUTTON_A_HELD"}},
      {"B and X together",
       {kSlotB, kSlotX},
       {},
       0,
       0,
       {"BUTTON_BACK", "BUTTON_X", "BUTTON_X_HELD", "BUTTON_B_HELD"}},
      {"Y press", {kSlotY}, {}, 0, 0, {"BUTTON_Y", "BUTTON_Y_HELD"}},
      {"START press", {kSlotStart}, {}, 0, 0, {"BUTTON_START", "BUTTON_NEXT"}},
      {"BACK press", {kSlotBack}, {}, 0, 0, {"BUTTON_BACK"}},
      {"shoulder press", {kSlotLB}, {}, 0, 0, {"BUTTON_LB"}},
      {"trigger press", {}, {}, 1.0f, 0, {"BUTTON_LT"}},
      {"trigger with the modifier held: the combination only",
       {kSlotA},
       {},
       1.0f,
       1.0f,
       {"COMBO_LT"}},
  };
  for (const Case& c : cases) {
    PadState& pad = Game().pads[0];
    pad = PadState{};
    for (int slot : c.nowDown) pad.current.buttons[slot] = 1;
    for (int slot : c.beforeDown) pad.previous.buttons[slot] = 1;
    pad.current.leftTrigger = c.leftTrigger;
    // The last stick direction serves as the modifier. With it and the left trigger at 1, the A
    // button that is also down posts nothing, so COMBO_LT stands alone.
    pad.current.sticks[7] = c.modifier;
    PostInputMessages();
    EXPECT_EQ(Posted(), c.expected) << c.what;
  }
}

// The left stick steps the menus as the D-pad does, once per push, and the right stick and the
// other shoulder and trigger post their own messages.
TEST_F(InputTranslationTest, SticksShouldersAndTriggersPostTheirOwnMessages) {
  constexpr int kSlotRB = 7;
  struct Case {
    const char* what;
    int stick;  // the stick direction pushed this frame (0 to 3 left stick, 4 to 7 right), or -1
    int button;
    float rightTrigger;
    Names expected;
  } cases[] = {
      {"left stick left", 0, -1, 0, {"BUTTON_LEFT"}},
      {"left stick right", 1, -1, 0, {"BUTTON_RIGHT"}},
      {"left stick up", 2, -1, 0, {"BUTTON_UP_PRESS", "BUTTON_UP"}},
      {"left stick down", 3, -1, 0, {"BUTTON_DOWN_PRESS", "BUTTON_DOWN"}},
      {"right stick left", 4, -1, 0, {}},
      {"right shoulder", -1, kSlotRB, 0, {"BUTTON_RB"}},
      {"right trigger", -1, -1, 1.0f, {"BUTTON_RT"}},
  };
  for (const Case& c : cases) {
    PadState& pad = Game().pads[0];
    pad = PadState{};
    if (c.stick >= 0) pad.current.sticks[static_cast<size_t>(c.stick)] = 1.0f;
    if (c.button >= 0) pad.current.buttons[static_cast<size_t>(c.button)] = 1;
    pad.current.rightTrigger = c.rightTrigger;
    PostInputMessages();
    EXPECT_EQ(Posted(), c.expected) << c.what;
    // Making the previous frame equal to the current one turns the push into a hold, which must
    // post nothing on the second call.
    pad.previous = pad.current;
    PostInputMessages();
    EXPECT_EQ(Posted(), Names{}) << c.what << ", held";
  }
}

// Up is down in both frames, as in the held case that posts nothing. The repeat fields set here
// make the difference: the step posts BUTTON_UP but leaves out BUTTON_UP_PRESS.
TEST_F(InputTranslationTest, AutoRepeatAndStartRepeatWithThePad) {
  PadState& pad = Game().pads[0];
  pad.current.buttons[kSlotUp] = 1;
  pad.previous.buttons[kSlotUp] = 1;
  pad.heldInput = 0;
  pad.repeatDelayCountdown = 0;
  pad.repeatIntervalCountdown = 0;
  PostInputMessages();
  EXPECT_EQ(Posted(), Names{"BUTTON_UP"}) << "a repeat step is not a new press";
}

TEST_F(InputTranslationTest, OnlyRunningScreensAndActivePadsPost) {
  // A goes down on every pad, so the message count shows how many pads were translated.
  for (PadState& pad : Game().pads) pad.current.buttons[kSlotA] = 1;
  Screens().state = ScreenState::kTransitionIn;
  PostInputMessages();
  EXPECT_TRUE(Posted().empty()) << "no input outside the running state";

  Screens().state = ScreenState::kRunning;
  UI().allPadsActive = 0;
  Game().userRecords[2].signInState = 1;
  PostInputMessages();
  // A press of A posts two messages, so a count of 2 means one pad. The assertion also stops the
  // test before it reads an empty queue.
  ASSERT_EQ(Screens().messageCount, 2u) << "only the signed-in pad";
  EXPECT_EQ(Screens().messages[0].pad, 2.0f);
  EXPECT_EQ(Screens().messages[0].data, 0.0f);
}

TEST_F(InputTranslationTest, TheFrameTranslatesOnlyWhileInputIsEnabled) {
  Start({});
  Screens().state = ScreenState::kRunning;
  Screens().currentScreen = md::Data().kInitScriptName;
  Game().pads[0].current.buttons[kSlotBack] = 1;
  UI().inputEnabled = 0;
  // The screen's Message drains the queue; a message the frame posted would reach the script.
  Run("seen = 0 function Message(name) seen = seen + 1 end function Update() end");
  UI().Frame();
  EXPECT_EQ(Global("seen"), 0.0);
  // The test never copies the current frame into the previous one, so BACK still reads as a fresh
  // press and gives the script its single message.
  UI().inputEnabled = 1;
  UI().Frame();
  EXPECT_EQ(Global("seen"), 1.0);
}

}  // namespace
}  // namespace game
