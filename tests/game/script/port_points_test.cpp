/*
 * Runs small Lua screens through the screen manager and checks what the port's own state says
 * afterwards: the title and HUD flags after a nested switch, and an options page that acts on a
 * message before the script's queue sees it. Frame plays the part of the game loop. The flags,
 * hooks and elements are global, so TearDown puts them back before the next test.
 */
#include <gtest/gtest.h>

#include "game/module_data.h"
#include "game/port/options_menu.h"
#include "game/port/port_services.h"
#include "game/script/screen_manager.h"
#include "game/script/ui_lock.h"
#include "game/ui/spinner_element.h"
#include "game/ui/ui_element_manager.h"
#include "tests/game/script/script_fixture.h"

namespace game {
namespace {

using testing::ScriptTest;

class PortPointsTest : public ScriptTest {
 protected:
  void TearDown() override {
    SetTitleScreenActive(false);
    SetHudActive(false);
    SetLauncherActionHooks({});
    ElementManager().screenLayer.Reset();
    ScriptTest::TearDown();
  }
  void Frame() {
    FrameTime().dt = 0.05f;
    UILockGuard lock;
    Screens().Update();
  }
};

// A screen whose first update switches on at once: the flags are those of the screen that runs,
// not of the one whose change was interrupted.
TEST_F(PortPointsTest, AScreenThatSwitchesOnAtOnceLeavesTheFlagsOfTheScreenThatRuns) {
  Start({{"Ingame\\Hud.lua", "function Init() Screen.SwitchScreen('Main\\\\TitleScreen.lua') end"},
         {"Main\\TitleScreen.lua", "function Init() end"}});
  Screens().SwitchScreen("Ingame\\Hud.lua");
  EXPECT_EQ(Screens().currentScreen, "Main\\TitleScreen.lua");
  EXPECT_TRUE(TitleScreenActive());
  EXPECT_FALSE(HudActive());
}

TEST_F(PortPointsTest, TheOptionsPageTakesItsMessagesBeforeTheyAreQueued) {
  // The hook lambda captures nothing, so it needs a static to count in; the reset matters when the
  // test repeats in one process.
  static int setups = 0;
  setups = 0;
  SetLauncherActionHooks({.runSetup = [] { ++setups; }});
  Start({{"Options\\Options.lua",
          "function Init() end\nfunction PostInit() end\nfunction Message(n) got = n end"}});
  Screens().SwitchScreen("Options\\Options.lua");
  OptionsMenuState& state = OptionsMenu();
  EXPECT_TRUE(state.optionsPageActive) << "the screen's load reset the page from its name";
  UIElementManager& manager = ElementManager();
  auto* anchor = static_cast<SpinnerElement*>(manager.CreateElement(kSpinnerElementType));
  auto* setup = static_cast<SpinnerElement*>(manager.CreateElement(kSpinnerElementType));
  ASSERT_NE(anchor, nullptr);
  ASSERT_NE(setup, nullptr);
  state.anchorSpinner = anchor;
  state.pcRows[kRunSetupRow] = setup;
  state.focusedRow = kRunSetupRow;
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_EQ(Screens().state, ScreenState::kRunning);
  // A result of 0 here means the page took the message itself: the setup ran and nothing was
  // queued.
  EXPECT_EQ(Screens().PostMessage("BUTTON_NEXT", 0.0f, 0.0f), 0);
  EXPECT_EQ(Screens().messageCount, 0u);
  EXPECT_EQ(setups, 1);
  // Back is both handled and queued: the page drops its anchor, and the script still receives the
  // message in the next frame.
  EXPECT_EQ(Screens().PostMessage(md::Data().kMessageBack, 0.0f, 0.0f), 1);
  EXPECT_EQ(state.anchorSpinner, nullptr);
  Frame();
  EXPECT_EQ(GlobalText("got"), "BUTTON_BACK");
}

}  // namespace
}  // namespace game
