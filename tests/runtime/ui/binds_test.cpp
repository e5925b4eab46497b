/*
 * Checks key binds from registration to firing, and the mapping between key names, scancodes and
 * host key codes. A bind ties a name and a key to an action; ProcessKeyEvent looks up the pressed
 * key, runs the action and marks the event handled. The binds live in one table shared by the
 * whole process, so the fixture registers four before each test and clears the table afterwards.
 * The test without the fixture counts on finding it empty.
 */
#include "runtime/ui/binds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/runtime/ui/ui_test_support.h"

namespace loom::ui {
namespace {

// The name has to be a known key, because the optional is dereferenced unchecked. Repeat and
// modifier flags keep their defaults for the caller to change.
KeyEvent Press(std::string_view key_name) {
  KeyEvent e;
  e.virtual_key = *VirtualKeyFromName(key_name);
  return e;
}

// The framework's four overlay binds, each toggling a flag as the overlays open and close.
class OverlayBindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const struct {
      const char* name;
      const char* key;
      const char* description;
    } binds[] = {{"bind_debug_overlay", "F3", "Toggle debug overlay"},
                 {"bind_console", "Backtick", "Toggle console overlay"},
                 {"bind_settings", "F4", "Toggle settings overlay"},
                 {"bind_achievements", "F7", "Toggle achievements overlay"}};
    // The position in the table is also the index into open: 0 debug, 1 console, 2 settings, 3
    // achievements.
    for (size_t i = 0; i < 4; ++i) {
      ASSERT_TRUE(RegisterBind(binds[i].name, binds[i].key, binds[i].description,
                               [this, i] { open[i] = !open[i]; }));
    }
  }
  void TearDown() override {
    // Removes whatever is listed instead of the four names, so binds added by a test go too. Their
    // actions may hold references to the fixture or to the test's locals, which do not outlive it.
    for (const BindInfo& bind : ListBinds()) {
      UnregisterBind(bind.name);
    }
  }
  bool open[4] = {false, false, false, false};
};

TEST_F(OverlayBindsTest, EachKeyTogglesItsOverlay) {
  const struct {
    const char* key;
    size_t overlay;
  } presses[] = {{"F3", 0}, {"Backtick", 1}, {"F4", 2}, {"F7", 3}};
  for (const auto& press : presses) {
    SCOPED_TRACE(press.key);
    KeyEvent e = Press(press.key);
    EXPECT_TRUE(ProcessKeyEvent(e));
    EXPECT_TRUE(e.handled);
    EXPECT_TRUE(open[press.overlay]);
    // A fresh event, since the first one is already marked handled.
    KeyEvent again = Press(press.key);
    ProcessKeyEvent(again);
    EXPECT_FALSE(open[press.overlay]);
  }
}

TEST_F(OverlayBindsTest, RepeatsModifiersAndOtherKeysFireNothing) {
  // Four ways to miss: a held key repeating, Alt, Ctrl, and F5, which has no bind.
  KeyEvent repeat = Press("F3");
  repeat.is_repeat = true;
  KeyEvent alt = Press("F4");
  alt.alt_pressed = true;
  KeyEvent ctrl = Press("F7");
  ctrl.ctrl_pressed = true;
  KeyEvent other = Press("F5");
  for (KeyEvent* e : {&repeat, &alt, &ctrl, &other}) {
    EXPECT_FALSE(ProcessKeyEvent(*e));
    EXPECT_FALSE(e->handled);
  }
  // Unlike Alt and Ctrl, Shift does not keep a bind from firing.
  KeyEvent shifted = Press("Backtick");
  shifted.shift_pressed = true;
  EXPECT_TRUE(ProcessKeyEvent(shifted));
  EXPECT_FALSE(open[0] || open[2] || open[3]);
  EXPECT_TRUE(open[1]);
}

TEST_F(OverlayBindsTest, UnregisteredBindStopsFiring) {
  EXPECT_TRUE(UnregisterBind("bind_console"));
  // The second removal finds no such name and says so.
  EXPECT_FALSE(UnregisterBind("bind_console"));
  KeyEvent e = Press("Backtick");
  EXPECT_FALSE(ProcessKeyEvent(e));
  EXPECT_FALSE(open[1]);
  EXPECT_EQ(ListBinds().size(), 3u);
}

TEST_F(OverlayBindsTest, RegisteringANameAgainReplacesKeyAndAction) {
  int fired = 0;
  // The action counts instead of toggling, so open[1] staying false shows that the old action is
  // gone. It refers to a local, but TearDown only removes the bind and does not run it.
  ASSERT_TRUE(RegisterBind("bind_console", "F10", "Toggle console overlay", [&] { ++fired; }));
  KeyEvent old_key = Press("Backtick");
  KeyEvent new_key = Press("F10");
  ProcessKeyEvent(old_key);
  ProcessKeyEvent(new_key);
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(open[1]);
  std::vector<BindInfo> binds = ListBinds();
  ASSERT_EQ(binds.size(), 4u);
  // The entry is replaced in its place: still four binds, with the console second.
  EXPECT_EQ(binds[1].name, "bind_console");
  EXPECT_EQ(binds[1].key, "F10");
}

TEST_F(OverlayBindsTest, ActionMayUnregisterItsOwnBind) {
  // The action removes the bind it is running from, so dispatch must not rely on that table entry
  // once the action has started.
  ASSERT_TRUE(RegisterBind("bind_once", "F9", "", [] { UnregisterBind("bind_once"); }));
  KeyEvent e = Press("F9");
  EXPECT_TRUE(ProcessKeyEvent(e));
  KeyEvent again = Press("F9");
  EXPECT_FALSE(ProcessKeyEvent(again));
}

TEST(BindsTest, RefusesUnknownKeysEmptyNamesAndMissingActions) {
  testing::ScopedLogCapture log;
  // F24 is the highest function key in the name table test below; F25 has no code.
  EXPECT_FALSE(RegisterBind("bind_x", "F25", "", [] {}));
  EXPECT_TRUE(log.Contains("Bind 'bind_x' refused: unknown key 'F25'", spdlog::level::err));
  EXPECT_FALSE(RegisterBind("", "F3", "", [] {}));
  EXPECT_FALSE(RegisterBind("bind_y", "F3", "", nullptr));
  // Refused binds leave no trace. This also needs earlier tests in the process to have cleaned up
  // after themselves.
  EXPECT_TRUE(ListBinds().empty());
}

TEST(VirtualKeyTest, NamesAndScancodesMapToTheHostKeyCodes) {
  const struct {
    const char* name;
    uint16_t code;
    int scancode;
  } keys[] = {
      {"F3", 0x72, SDL_SCANCODE_F3},         {"F4", 0x73, SDL_SCANCODE_F4},
      {"F7", 0x76, SDL_SCANCODE_F7},         {"Backtick", 0xC0, SDL_SCANCODE_GRAVE},
      {"W", 0x57, SDL_SCANCODE_W},           {"0", 0x30, SDL_SCANCODE_0},
      {"9", 0x39, SDL_SCANCODE_9},           {"Enter", 0x0D, SDL_SCANCODE_RETURN},
      {"Escape", 0x1B, SDL_SCANCODE_ESCAPE}, {"Space", 0x20, SDL_SCANCODE_SPACE},
      {"Up", 0x26, SDL_SCANCODE_UP},         {"Backspace", 0x08, SDL_SCANCODE_BACKSPACE},
      {"F24", 0x87, SDL_SCANCODE_F24},
  };
  // Name and scancode have to lead to the same code, and the code back to the same spelling of the
  // name.
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    std::optional<VirtualKey> named = VirtualKeyFromName(key.name);
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(VirtualKeyCode(*named), key.code);
    EXPECT_EQ(VirtualKeyCode(VirtualKeyFromSDLScancode(key.scancode)), key.code);
    EXPECT_EQ(VirtualKeyName(*named), key.name);
  }
  // Names are matched without regard to case.
  EXPECT_EQ(VirtualKeyFromName("backtick"), VirtualKey::kOem3);
  EXPECT_EQ(VirtualKeyFromName("f3"), VirtualKeyFromCode(0x72));
  EXPECT_FALSE(VirtualKeyFromName("").has_value());
  // A single letter names a key, two letters do not.
  EXPECT_FALSE(VirtualKeyFromName("AB").has_value());
  // The modifiers the keyboard driver tells apart.
  EXPECT_EQ(VirtualKeyCode(VirtualKeyFromSDLScancode(SDL_SCANCODE_LSHIFT)), 0xA0);
  EXPECT_EQ(VirtualKeyCode(VirtualKeyFromSDLScancode(SDL_SCANCODE_RALT)), 0xA5);
  EXPECT_EQ(VirtualKeyCode(VirtualKeyFromSDLScancode(SDL_SCANCODE_LGUI)), 0x5B);
}

}  // namespace
}  // namespace loom::ui
