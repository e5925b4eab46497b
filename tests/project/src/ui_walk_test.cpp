#include "project/src/ui_walk.h"

#include <gtest/gtest.h>

#include <string>

#include "game/module_data.h"
#include "game/script/popup_layer.h"
#include "game/script/screen_manager.h"
#include "runtime/input/scripted_input_driver.h"
#include "runtime/input/xinput_records.h"

namespace fwk {
namespace {

TEST(UiWalkParse, StepsAndTheirErrors) {
  std::string error;
  const auto steps = ParseWalk(
      "# a comment\n"
      "wait Main\\TitleScreen.lua\n"
      "press START\n"
      "press A 2   # port 2\n"
      "hold LT 5\n"
      "idle 3\n"
      "at 1500 press RIGHT 1\n"
      "quit\n",
      &error);
  ASSERT_TRUE(steps.has_value()) << error;
  ASSERT_EQ(steps->size(), 7u);
  EXPECT_EQ((*steps)[0].screen, "Main\\TitleScreen.lua");
  EXPECT_EQ((*steps)[1].pressed.buttons, loom::input::kStart);
  EXPECT_EQ((*steps)[2].port, 2u);
  EXPECT_EQ((*steps)[3].pressed.left_trigger, 255);
  EXPECT_EQ((*steps)[3].frames, 5u);
  EXPECT_EQ((*steps)[5].musicMs, 1500u);
  EXPECT_EQ((*steps)[5].port, 1u);
  EXPECT_EQ((*steps)[6].kind, WalkStep::Kind::kQuit);

  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"press Z", "line 1: unknown button Z"},
      {"wait\n", "line 1: wait takes one screen name"},
      {"\npress A 4", "line 2: the port must be 0 to 3"},
      {"hold A", "line 1: hold takes a button, a frame count and an optional port"},
      {"idle x", "line 1: idle takes a frame count"},
      {"at 10 hold A", "line 1: at takes a music time in milliseconds, then press <button> [port]"},
      {"jump", "line 1: unknown step jump"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(ParseWalk(b.text, &error).has_value()) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }
}

TEST(UiWalk, PressesAreOneFrameEdgesAndWaitsTimeOut) {
  game::md::LoadSynthetic();
  std::string error;
  auto steps = ParseWalk("press A\nwait Main\\MainMenu.lua\nquit\n", &error);
  ASSERT_TRUE(steps.has_value()) << error;
  loom::input::ScriptedInputDriver pads;
  UiWalk walk(std::move(*steps), pads);
  game::Screens() = game::ScreenManager{};
  game::Popup() = game::PopupLayer{};
  const auto start = UiWalk::Clock::now();
  loom::input::XInputState state;

  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  ASSERT_EQ(pads.GetState(0, &state), 0u);
  EXPECT_EQ(state.gamepad.buttons, loom::input::kButtonA) << "down for the next frame's read";
  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning);
  pads.GetState(0, &state);
  EXPECT_EQ(state.gamepad.buttons, 0) << "then up";

  EXPECT_EQ(walk.Frame(start), WalkResult::kRunning) << "the menu is not running yet";
  game::Screens().currentScreen = "Main\\MainMenu.lua";
  game::Screens().state = game::ScreenState::kRunning;
  EXPECT_EQ(walk.Frame(start), WalkResult::kFinished);

  auto waiting = ParseWalk("wait Nowhere.lua\n", &error);
  UiWalk stuck(std::move(*waiting), pads);
  EXPECT_EQ(stuck.Frame(start), WalkResult::kRunning);
  EXPECT_EQ(stuck.Frame(start + UiWalk::kWaitLimit + std::chrono::seconds(1)), WalkResult::kFailed);
}

}  // namespace
}  // namespace fwk
