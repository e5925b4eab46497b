// The port's rows on the options pages and the calibration spinner, built through
// Buttons.AddButton as the game's options script builds its page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gameplay/timing_offset_hooks.h"
#include "game/port/options_menu.h"
#include "game/port/port_services.h"
#include "game/port/served_pages.h"
#include "game/ui/spinner_element.h"
#include "game/ui/ui_element_manager.h"
#include "tests/game/script/script_fixture.h"

namespace game {
namespace {

// The hooks are plain function pointers and cannot carry state, so what they read and record lives
// in globals that SetUp resets.
int32_t g_savedOffset = 0;
std::vector<int32_t> g_saves;
bool g_saveFails = false;

int32_t SavedOffset() { return g_savedOffset; }
// Records the attempt before answering, so failed saves are counted too. It leaves g_savedOffset
// alone, so saving does not change what SavedOffset returns.
bool SaveOffset(int32_t ms) {
  g_saves.push_back(ms);
  return !g_saveFails;
}
// An index into the resolution choices; 2 selects the third entry on the graphics page.
uint32_t Resolution1440() { return 2; }
bool Yes() { return true; }

// A spinner table as the options script writes it; `items` is Lua text.
std::string Spinner(int32_t title, float y, const std::string& items) {
  // The title's text id is what the port recognises a spinner by: in these tests 312 is the timing
  // spinner, 223 the anchor and 88 the labels spinner, while 40 to 43 are ordinary rows.
  return "Buttons.AddButton({ type = 6, x = 100, y = " + std::to_string(y) +
         ", text_info = { text = " + std::to_string(title) + ", height = 20 }, items = " + items +
         " })";
}
const std::string kTwoItems = "{ { text = 5, value = 7 }, { text = 6, value = 8 } }";

class OptionsRowsTest : public testing::ScriptTest {
 protected:
  // The menu state keeps pointers to spinners, so it is reset together with the layer that holds
  // them. The hooks are in place before any test builds a spinner, because the spinners take their
  // starting values from them.
  void SetUp() override {
    ScriptTest::SetUp();
    ElementManager().screenLayer.Reset();
    OptionsMenu() = OptionsMenuState{};
    g_savedOffset = 0;
    g_saves.clear();
    g_saveFails = false;
    SetTimingOffsetHooks({.get = &SavedOffset, .set = &SaveOffset});
    SetDisplaySettingsHooks({.getFullscreen = &Yes, .getResolutionIndex = &Resolution1440});
    Start({});
  }
  // The hooks are shared by the whole process, so they are put back to empty for the tests that
  // follow.
  void TearDown() override {
    SetTimingOffsetHooks({});
    SetDisplaySettingsHooks({});
    ElementManager().screenLayer.Reset();
  }
  // Takes a double because ids come back from Lua as numbers. The id must belong to an existing
  // spinner, as the cast is not checked.
  SpinnerElement& SpinnerAt(double id) {
    return *static_cast<SpinnerElement*>(ElementManager().FindElement(static_cast<uint32_t>(id)));
  }
};

// The shown offset is the saved one rounded to a step of 10 and kept within -200 to 200. So 37
// shows as 40 at index (40 + 200) / 10 = 24, -15 rounds away from zero to -20 at index 18, and 250
// stops at 200, index 40.
TEST_F(OptionsRowsTest, TheCalibrationSpinnerShowsTheSavedOffsetAndConfirmingSavesIt) {
  std::string items = "{";
  // Builds 41 items, index 0 to 40. Lua accepts the comma left after the last one.
  for (int ms = -200; ms <= 200; ms += 10) {
    items += "{ text = 1, value = " + std::to_string(ms) + " },";
  }
  items += "}";
  struct Case {
    int32_t saved, shown, selection;
  } cases[] = {{37, 40, 24}, {-15, -20, 18}, {-205, -200, 0}, {250, 200, 40}, {0, 0, 20}};
  // Any page: the calibration page is not an options page.
  ResetOptionsMenuForScript("Options\\Calibration.lua");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    // Must be set before the spinner is built, since that is when the saved offset is turned into
    // a selection.
    g_savedOffset = c.saved;
    g_saves.clear();
    Run("timing = " + Spinner(312, 200, items));
    SpinnerElement& spinner = SpinnerAt(Global("timing"));
    EXPECT_EQ(OptionsMenu().timingSpinner, &spinner);
    EXPECT_EQ(OptionsMenu().editedTimingOffsetMs, c.shown);
    EXPECT_EQ(spinner.selection, c.selection);
    // Confirming without a move saves what is shown; two steps right save 20 more.
    Run("r = Buttons.GetSelection(timing)");
    EXPECT_EQ(Global("r"), c.shown);
    // Two steps right need an index of at most 38; from 40, the last item, they would leave the
    // list, so that case confirms only once.
    if (c.selection <= 38) {
      spinner.selection += 2;
      Run("r = Buttons.GetSelection(timing)");
    }
    const std::vector<int32_t> expected = c.selection <= 38
                                              ? std::vector<int32_t>{c.shown, c.shown + 20}
                                              : std::vector<int32_t>{c.shown};
    // Reading the timing spinner's selection is what saves. For a saved 37 the record is 40 and
    // then 60.
    EXPECT_EQ(g_saves, expected);
  }
  // Reading another menu saves nothing.
  g_saves.clear();
  Run("other = " + Spinner(40, 300, kTwoItems) + " Buttons.GetSelection(other)");
  EXPECT_TRUE(g_saves.empty());
}

// The calibration page the port serves builds its own spinner: 41 offsets from -200 to +200 ms
// in steps of 10, each named by its own text, and a saved offset at either end shows as itself.
TEST_F(OptionsRowsTest, TheServedCalibrationPageOffersMinus200ToPlus200) {
  // Must come before the chunk below, which adds fields to UIEnums and so needs the table to
  // exist. The chunk supplies the globals and empty helper functions that the page uses, and gives
  // each offset its own text id, 1000 + i, so that a wrong label can be told apart.
  RegisterElementEnums(ElementManager(), L());
  Run(R"lua(
    UIEnums.BlendMode = { Additive = 1 }
    UIEnums.Shader = { Alternate = 0, MultiTexture = 0 }
    UIGlobals = { font_size = { small = 16 }, gfx = {} }
    GUIBank = {}
    UIText = { IDS_PC_TIMING_OFFSET = 312 }
    for i = 0, 40 do UIText["IDS_PC_TIMING_VALUE_" .. i] = 1000 + i end
    function SetupBackground() end
    function SetDefaultScreenTimers() end
    function SetupTitleText() end
    function SetupNextAndBack() end
  )lua");
  Run(std::string(ServedPageText(kCalibrationScript)));
  struct Case {
    int32_t saved, selection;
  } cases[] = {{200, 40}, {-200, 0}, {0, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    // The page is built anew for each case: old elements and menu state go first, then the saved
    // offset is set, and only then does Init create the spinner.
    ElementManager().screenLayer.Reset();
    ResetOptionsMenuForScript(kCalibrationScript);
    g_savedOffset = c.saved;
    g_saves.clear();
    Run("Init() spinner = GUI.spinner");
    SpinnerElement& spinner = SpinnerAt(Global("spinner"));
    ASSERT_EQ(OptionsMenu().timingSpinner, &spinner);
    ASSERT_EQ(spinner.itemCount, 41);
    for (int32_t k = 0; k < 41; ++k) {
      // Index 0 gives -200, index 20 gives 0 and index 40 gives 200.
      EXPECT_EQ(spinner.items[static_cast<size_t>(k)].value, 10 * k - 200) << k;
      EXPECT_EQ(spinner.items[static_cast<size_t>(k)].textRef, 1000 + k) << k;
    }
    EXPECT_EQ(spinner.selection, c.selection);
    ASSERT_NE(spinner.SelectedItem(), nullptr);
    EXPECT_EQ(spinner.SelectedItem()->value, c.saved);
    EXPECT_EQ(spinner.SelectedItem()->textRef, 1000 + c.selection);
    Run("Buttons.GetSelection(GUI.spinner)");
    EXPECT_EQ(g_saves, std::vector<int32_t>{c.saved});
  }
}

// The page asks after confirming whether the offset reached the file: a failed save is reported
// until a later confirmation saves, and a new page starts without one.
TEST_F(OptionsRowsTest, AConfirmedOffsetThatCannotBeSavedIsReportedToThePage) {
  ResetOptionsMenuForScript("Options\\Calibration.lua");
  Run("timing = " + Spinner(312, 200, "{ { text = 1, value = 0 }, { text = 1, value = 10 } }"));
  Run("before = tostring(Game.SettingNotSaved())");
  EXPECT_EQ(GlobalText("before"), "false");
  // From here each confirmation changes the report: a failure sets it, the next success clears it,
  // and after a second failure only the change of page clears it.
  g_saveFails = true;
  Run("Buttons.GetSelection(timing) failed = tostring(Game.SettingNotSaved())");
  EXPECT_EQ(GlobalText("failed"), "true");
  g_saveFails = false;
  Run("Buttons.GetSelection(timing) again = tostring(Game.SettingNotSaved())");
  EXPECT_EQ(GlobalText("again"), "false");
  g_saveFails = true;
  Run("Buttons.GetSelection(timing)");
  ResetOptionsMenuForScript("Options\\Main.lua");
  Run("left = tostring(Game.SettingNotSaved())");
  EXPECT_EQ(GlobalText("left"), "false");
  // Three confirmations were made, and the two that failed count as well.
  EXPECT_EQ(g_saves.size(), 3u);
}

// An anchor at 200 puts the two rows 30 and 60 below it. Anchors at 0 and 400 both give 236 and
// 266, so there the rows take fixed places instead of following the anchor.
TEST_F(OptionsRowsTest, TheOptionsPageAddsSetupAndUpdatesBelowTheAnchor) {
  struct Case {
    float anchorY, setupY, updatesY;
  } cases[] = {{200.0f, 230.0f, 260.0f}, {0.0f, 236.0f, 266.0f}, {400.0f, 236.0f, 266.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anchorY);
    ElementManager().screenLayer.Reset();
    ResetOptionsMenuForScript("Options\\Options.lua");
    Run("labels = " + Spinner(88, 100, kTwoItems) + " anchor = " +
        Spinner(223, c.anchorY, kTwoItems) + " after = " + Spinner(40, 300, kTwoItems));
    const OptionsMenuState& menu = OptionsMenu();
    EXPECT_EQ(menu.labelsSpinner, &SpinnerAt(Global("labels")));
    EXPECT_EQ(menu.anchorSpinner, &SpinnerAt(Global("anchor")));
    EXPECT_EQ(menu.focusedRow, -1);
    // The two rows take the ids right after the anchor's.
    EXPECT_EQ(Global("after"), Global("anchor") + 3);
    // The ten graphics rows belong to the other page, so their entries stay null here.
    for (int row = 0; row < 10; ++row) EXPECT_EQ(menu.pcRows[static_cast<size_t>(row)], nullptr);
    const float expectedY[2] = {c.setupY, c.updatesY};
    const int32_t expectedTitle[2] = {390, 391};
    for (int k = 0; k < 2; ++k) {
      const SpinnerElement* row = menu.pcRows[static_cast<size_t>(kRunSetupRow + k)];
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row, &SpinnerAt(Global("anchor") + 1 + k));
      EXPECT_FLOAT_EQ(row->position.y, expectedY[k]);
      EXPECT_FLOAT_EQ(row->homePosition.y, expectedY[k]);
      EXPECT_EQ(row->titleRef, expectedTitle[k]);
      // The anchor has two items, but a row that only triggers an action is cut down to one.
      EXPECT_EQ(row->itemCount, 1);
      EXPECT_EQ(row->items[0].textRef, 1);
      EXPECT_EQ(row->selected, 0);
    }
    // The game's first four spinners are recorded and stay where the script put them.
    EXPECT_EQ(menu.consoleSpinnerCount, 3u);
    EXPECT_FLOAT_EQ(SpinnerAt(Global("labels")).position.y, 100.0f);
  }
}

TEST_F(OptionsRowsTest, TheGraphicsPageMovesTheGameRowsAwayAndAddsTenRows) {
  ResetOptionsMenuForScript("Options\\Graphics.lua");
  Run("a = " + Spinner(40, 100, kTwoItems) + " b = " + Spinner(41, 130, kTwoItems) +
      " anchor = " + Spinner(223, 160, kTwoItems) + " d = " + Spinner(42, 190, kTwoItems) +
      " e = " + Spinner(43, 220, kTwoItems));
  const OptionsMenuState& menu = OptionsMenu();
  // The ten added rows take the ids directly after the anchor's, so the script's next spinner
  // comes 11 later.
  EXPECT_EQ(Global("d"), Global("anchor") + 11);
  // The first four include d, which the script builds after the anchor, so spinners are still
  // moved away once the port's rows exist.
  for (const char* name : {"a", "b", "anchor", "d"}) {
    EXPECT_FLOAT_EQ(SpinnerAt(Global(name)).position.y, -1000.0f) << name;
  }
  EXPECT_FLOAT_EQ(SpinnerAt(Global("e")).position.y, 220.0f) << "only the first four";
  EXPECT_EQ(menu.pcRows[kRunSetupRow], nullptr);
  EXPECT_EQ(menu.pcRows[kCheckUpdatesRow], nullptr);
  struct Row {
    int32_t title, count, selection;
    std::vector<int32_t> texts;
  } rows[] = {
      {285, 2, 0, {289, 290}},            // fullscreen: its first choice
      {286, 4, 2, {291, 292, 293, 294}},  // 1440 lines: the third
      {287, 2, 1, {221, 74}},
      {288, 2, 0, {74, 221}},
  };
  // Rows are 30 apart from 116 down, which puts the last at 386. The first four are compared with
  // the table, the next five with the port's own option functions, and the last has a single item.
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const SpinnerElement* row = menu.pcRows[static_cast<size_t>(i)];
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row->position.y, 116.0f + 30.0f * static_cast<float>(i));
    if (i < 4) {
      EXPECT_EQ(row->titleRef, rows[i].title);
      ASSERT_EQ(row->itemCount, rows[i].count);
      EXPECT_EQ(row->selection, rows[i].selection);
      for (int j = 0; j < row->itemCount; ++j) {
        EXPECT_EQ(row->items[static_cast<size_t>(j)].textRef,
                  rows[i].texts[static_cast<size_t>(j)]);
        // Rows 1 and 3 number their items upwards from 0, while rows 0 and 2 run backwards, 1 then
        // 0. That is why fullscreen being on selects item 0 in row 0.
        EXPECT_EQ(row->items[static_cast<size_t>(j)].value, i == 3 ? j : (i == 1 ? j : 1 - j));
      }
    } else if (i < 9) {
      EXPECT_EQ(row->titleRef, static_cast<int32_t>(PcOptionTextId(static_cast<uint32_t>(i))));
      EXPECT_EQ(row->itemCount,
                static_cast<int32_t>(PcOptionChoiceCount(static_cast<uint32_t>(i))));
      EXPECT_EQ(row->items[1].value, 1);
    } else {
      EXPECT_EQ(row->titleRef, 359);
      EXPECT_EQ(row->itemCount, 1);
    }
  }
}

// An anchor with one item: the two-choice rows get arrays of their own instead of a write past
// the anchor's one item; the other rows copy that item as they do with more.
TEST_F(OptionsRowsTest, AnAnchorWithOneItemStillGivesTwoChoiceRows) {
  ResetOptionsMenuForScript("Options\\Graphics.lua");
  Run("anchor = " + Spinner(223, 160, "{ { text = 5, value = 7 } }"));
  const OptionsMenuState& menu = OptionsMenu();
  for (int i : {0, 2, 3}) {
    const SpinnerElement* row = menu.pcRows[static_cast<size_t>(i)];
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->itemCount, 2) << i;
    // The second item is the one the anchor could not supply, so its text shows that the row has
    // an array of its own.
    EXPECT_EQ(row->items[1].textRef, i == 3 ? 221 : (i == 0 ? 290 : 74)) << i;
  }
  EXPECT_EQ(menu.pcRows[1]->itemCount, 4);
  // Without items the rows keep what they loaded.
  ElementManager().screenLayer.Reset();
  ResetOptionsMenuForScript("Options\\Graphics.lua");
  Run("anchor = " + Spinner(223, 160, "{}"));
  // The rows are still created when the anchor has no items, but they stay empty, the resolution
  // row included.
  EXPECT_EQ(OptionsMenu().pcRows[0]->itemCount, 0);
  EXPECT_EQ(OptionsMenu().pcRows[1]->itemCount, 0);
}

}  // namespace
}  // namespace game
