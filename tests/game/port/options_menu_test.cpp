/*
 * Drives the port's options pages with script loads, menu messages and spinner steps, and compares
 * what reaches the application with what was expected. The page builders append spinners to the
 * global element layers and keep plain pointers to them in OptionsMenu(). Messages then move
 * focusedRow or trigger an action, and fake hooks write each call as text into g_calls, where the
 * order counts. The layers own the spinners, so the pointers must be dropped when a layer is
 * cleared. Other tests cover the option tables, the bounded layer walk and application calls that
 * throw.
 */
#include "game/port/options_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/module_data.h"
#include "game/port/element_refs.h"
#include "game/port/port_services.h"
#include "game/port/script_load.h"
#include "game/port/ui_hooks.h"
#include "game/script/ui_frame.h"
#include "game/ui/spinner_element.h"
#include "game/ui/ui_element_manager.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

// Rounds to the nearest ten with halves going away from zero, then limits to 200 either way: 15
// gives 20, -15 gives -20, -14 gives -10 and 250 gives 200. The INT32 extremes are there because
// adding a rounding term before limiting would overflow.
TEST(TimingOffsetTest, NormalisesToTensWithinTwoHundred) {
  const std::vector<std::pair<int32_t, int32_t>> cases = {
      {0, 0},     {4, 0},        {5, 10},    {15, 20},          {-5, -10},
      {-14, -10}, {-15, -20},    {35, 40},   {37, 40},          {-205, -200},
      {250, 200}, {-1000, -200}, {199, 200}, {INT32_MIN, -200}, {INT32_MAX, 200}};
  for (const auto& [ms, expected] : cases) {
    EXPECT_EQ(NormaliseTimingOffsetMs(ms), expected) << ms;
    // A normalised value must not move when it is normalised again.
    EXPECT_EQ(NormaliseTimingOffsetMs(expected), expected) << "N(N(" << ms << "))";
  }
}

// Numeric rows compare parsed values, so "03" and "+3" both find the choice 3 at index 2, while
// "3x" and the empty text do not parse. Text rows need the exact case and spacing. A text that
// matches nothing gives choice 0, so 0 means either the first choice or no match, and so does a
// number too large to parse.
TEST(PcOptionTableTest, FindChoiceComparesNumbersAsNumbersAndTextsExactly) {
  const PcOptionRow& scale = *FindPcOptionRow(4);
  const PcOptionRow& upscale = *FindPcOptionRow(5);
  const PcOptionRow& anisotropic = *FindPcOptionRow(7);
  const PcOptionRow& aspect = *FindPcOptionRow(8);
  struct Case {
    const PcOptionRow& row;
    std::string text;
    uint32_t choice;
  };
  const std::vector<Case> cases = {
      {scale, "0", 0},
      {scale, "2", 1},
      {scale, "03", 2},
      {scale, "+3", 2},
      {scale, "3x", 0},
      {scale, "", 0},
      {anisotropic, "4", 3},
      {anisotropic, "-1", 0},
      {anisotropic, "5", 4},
      {anisotropic, "6", 0},
      {upscale, "fsr", 1},
      {upscale, "FSR", 0},
      {upscale, "cas", 2},
      {upscale, " cas", 0},
      {aspect, "4:3", 1},
      {aspect, "16:9", 0},
      {aspect, "99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.row.FindChoice(c.text), c.choice) << c.row.flag << " '" << c.text << "'";
  }
}

TEST(PcOptionTableTest, RowTitlesChoicesAndPositions) {
  EXPECT_EQ(PcOptionTextId(4), 366u);
  EXPECT_EQ(PcOptionTextId(8), 383u);
  EXPECT_EQ(PcOptionTextId(10), 390u);
  EXPECT_EQ(PcOptionTextId(11), 391u);
  // Text id 1 is the answer for a row without a title of its own. Row 9 lies between the option
  // rows and the two action rows, and gets it too.
  for (uint32_t other : {0u, 3u, 9u, 12u, 0xFFFFFFFFu}) EXPECT_EQ(PcOptionTextId(other), 1u);
  // Entry 0 belongs to row 4, hence the row - 4 below; row 7 has five choices.
  const std::vector<uint32_t> counts = {3, 3, 3, 5, 2};
  for (uint32_t row = 4; row <= 8; ++row) EXPECT_EQ(PcOptionChoiceCount(row), counts[row - 4]);
  EXPECT_EQ(PcOptionChoiceCount(9), 0u);
  EXPECT_EQ(PcOptionChoiceTextId(6, 0), 74u) << "the game's own 'off'";
  EXPECT_EQ(PcOptionChoiceTextId(7, 4), 382u);
  EXPECT_EQ(PcOptionChoiceTextId(8, 2), 1u) << "past the row's count";
  EXPECT_EQ(PcOptionChoiceTextId(3, 0), 1u);
  // Row 2 is not in the option table, so its current choice reads as 0.
  EXPECT_EQ(PcOptionCurrentChoice(2), 0u);

  for (uint32_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(OptionsItemY(i), 116.0f + 30.0f * i);
  // Positions stop at the tenth item: index 9 gives 116 + 270 = 386, and index 14 gives the same.
  EXPECT_FLOAT_EQ(OptionsItemY(14), 386.0f);
  // The two rows sit 30 and 60 below the anchor, so 350 gives 380 and 410. An anchor at 0, below
  // 0, or at 400 and beyond is replaced by 206, which gives 236 and 266. Even 0.5 still counts as
  // a usable position.
  const std::vector<std::pair<float, std::pair<float, float>>> anchors = {
      {350.0f, {380.0f, 410.0f}}, {0.0f, {236.0f, 266.0f}},  {450.0f, {236.0f, 266.0f}},
      {400.0f, {236.0f, 266.0f}}, {-5.0f, {236.0f, 266.0f}}, {0.5f, {30.5f, 60.5f}}};
  for (const auto& [y, rows] : anchors) {
    EXPECT_FLOAT_EQ(SetupRowY(y), rows.first) << y;
    EXPECT_FLOAT_EQ(UpdatesRowY(y), rows.second) << y;
  }
}

// What the application's side was asked, by the fakes below.
std::vector<std::string> g_calls;
// The fake returns this text for every flag, whatever its name, so one value reaches all the
// option rows at once.
std::string g_flagValue;

void Record(std::string call) { g_calls.push_back(std::move(call)); }

// The getters return fixed values that the setters do not change: vsync on, fullscreen and the
// frame rate display off, resolution index 0. The setters only record.
DisplaySettingsHooks FakeDisplay() {
  return {
      .getFullscreen = [] { return false; },
      .getVsync = [] { return true; },
      .getShowFps = [] { return false; },
      .getResolutionIndex = [] { return 0u; },
      .flagText = [](std::string_view) { return g_flagValue; },
      .setPcFullscreen = [](bool on) { Record(on ? "fullscreen 1" : "fullscreen 0"); },
      .setResolutionOption =
          [](uint32_t w, uint32_t h) {
            Record("resolution " + std::to_string(w) + "x" + std::to_string(h));
          },
      .setVsync = [](bool on) { Record(on ? "vsync 1" : "vsync 0"); },
      .setShowFps = [](bool on) { Record(on ? "fps 1" : "fps 0"); },
      .setPcGraphicsOption =
          [](uint32_t row, uint32_t choice) {
            Record("option " + std::to_string(row) + " " + std::to_string(choice));
          },
      .restoreDisplayDefaults = [] { Record("defaults"); },
  };
}

// A page as the options script leaves it: spinners in the screen layer, recorded as the
// element-creation hook records them.
class OptionsPageTest : public ::testing::Test {
 protected:
  // Layers, popup state and hooks are global, so each test starts from empty layers and freshly
  // installed fakes.
  void SetUp() override {
    md::LoadSynthetic();
    ElementManager().screenLayer.Reset();
    ElementManager().popupLayer.Reset();
    SetPopupLayerActive(false);
    g_calls.clear();
    g_flagValue.clear();
    SetDisplaySettingsHooks(FakeDisplay());
    SetLauncherActionHooks({
        .runSetup = [] { Record("setup"); },
        .checkForUpdates = [] { Record("updates"); },
        .downloadContent = [] { Record("dlc"); },
    });
  }
  void TearDown() override {
    ElementManager().screenLayer.Reset();
    ElementManager().popupLayer.Reset();
    SetPopupLayerActive(false);
    SetDisplaySettingsHooks({});
    SetLauncherActionHooks({});
    // Only the label test installs these hooks; clearing them here keeps its setter from being
    // called by later tests.
    SetPromptLabelHooks({});
  }

  // The layer takes over the new spinner, so the returned pointer is good only until that layer is
  // cleared. A spinner's selection is an index into items, while the options code acts on the
  // value stored there, and the two can differ.
  static SpinnerElement* AddSpinner(ElementList& layer, std::vector<int32_t> values) {
    auto* spinner = new SpinnerElement;
    spinner->typeId = kSpinnerElementType;
    spinner->itemCount = static_cast<int32_t>(values.size());
    spinner->items = std::make_unique<UIMenuItem[]>(values.size());
    for (size_t i = 0; i < values.size(); ++i) spinner->items[i].value = values[i];
    spinner->SetSelected(false);
    layer.Append(spinner);
    return spinner;
  }

  // The graphics page: the anchor among four console rows, then the ten PC rows.
  void BuildGraphicsPage() {
    // The reset has to come first, because it clears the row references that the rest of this
    // function fills in.
    ResetUiScriptState("Options\\Graphics.lua");
    OptionsMenuState& state = OptionsMenu();
    ElementList& screen = ElementManager().screenLayer;
    for (uint32_t i = 0; i < 4; ++i) {
      state.consoleSpinners[i] = AddSpinner(screen, {0, 1});
      state.consoleSpinnerCount = i + 1;
    }
    state.anchorSpinner = state.consoleSpinners[3];
    // Starts the focus on a console row, so that KeepGraphicsPageFocus has something to take it
    // from.
    state.consoleSpinners[0]->SetSelected(true);
    // One list per PC row, in row order. Rows 0 and 2 list 1 before 0, so selection 0 means on
    // there, while in row 3 selection 0 means off.
    const std::vector<std::vector<int32_t>> items = {
        {1, 0},    {0, 1, 2, 3}, {1, 0},          {0, 1}, {0, 1, 2},
        {0, 1, 2}, {0, 1, 2},    {0, 1, 2, 3, 4}, {0, 1}, {0}};
    for (size_t row = 0; row < items.size(); ++row) {
      state.pcRows[row] = AddSpinner(screen, items[row]);
    }
  }

  // The options page: label row (88), anchor (223) as its last console row, the two actions.
  void BuildOptionsPage() {
    ResetUiScriptState("Options\\Options.lua");
    OptionsMenuState& state = OptionsMenu();
    ElementList& screen = ElementManager().screenLayer;
    state.labelsSpinner = AddSpinner(screen, {0, 1, 2});
    state.consoleSpinners[0] = state.labelsSpinner;
    state.anchorSpinner = AddSpinner(screen, {0, 1});
    state.consoleSpinners[1] = state.anchorSpinner;
    state.consoleSpinnerCount = 2;
    // Only the two action rows are filled; the other pcRows stay null, and code that walks the
    // array has to allow for that.
    state.pcRows[kRunSetupRow] = AddSpinner(screen, {0});
    state.pcRows[kCheckUpdatesRow] = AddSpinner(screen, {0});
  }

  // Passes the constant on by reference, so the handler sees the game's own string object. Saving
  // the label choice depends on this: an equal text in another string is not accepted there.
  static bool Post(const std::string& constant) { return HandleOptionsMessage(constant); }
  // Null rows are skipped, so a position in the result equals the row number only when every row
  // exists, as on the graphics page.
  static std::vector<uint8_t> Selected() {
    std::vector<uint8_t> selected;
    for (SpinnerElement* row : OptionsMenu().pcRows) {
      if (row != nullptr) selected.push_back(row->selected);
    }
    return selected;
  }
};

TEST_F(OptionsPageTest, ScriptLoadsResetThePageButAPopupKeepsIt) {
  BuildGraphicsPage();
  OptionsMenuState& state = OptionsMenu();
  state.focusedRow = 3;
  state.editedPlayer = 1;
  state.pendingLabelMode = 2;
  // Loading a popup script leaves the page state beneath it alone: the page flag, focus, rows and
  // pending label all survive.
  ResetUiScriptState("Popups\\Confirm.lua");
  EXPECT_TRUE(state.graphicsPageActive);
  EXPECT_EQ(state.focusedRow, 3);
  EXPECT_NE(state.pcRows[9], nullptr);
  EXPECT_TRUE(state.pendingLabelMode);

  // A page script clears the references and the pending edit before the new page records its own
  // rows.
  ResetUiScriptState("Options\\Options.lua");
  EXPECT_TRUE(state.optionsPageActive);
  EXPECT_FALSE(state.graphicsPageActive);
  EXPECT_EQ(state.anchorSpinner, nullptr);
  EXPECT_EQ(state.consoleSpinnerCount, 0u);
  for (SpinnerElement* row : state.pcRows) EXPECT_EQ(row, nullptr);
  EXPECT_EQ(state.focusedRow, -1);
  EXPECT_FALSE(state.pendingLabelMode);
  EXPECT_EQ(state.editedPlayer, 1) << "the player edited last is kept";

  ResetUiScriptState("Main\\MainMenu.lua");
  EXPECT_FALSE(state.optionsPageActive);
}

TEST_F(OptionsPageTest, GraphicsPageKeepsTheFocusOnItsRowsAndStopsAtBothEnds) {
  BuildGraphicsPage();
  OptionsMenuState& state = OptionsMenu();
  KeepGraphicsPageFocus();
  EXPECT_EQ(state.focusedRow, 0);
  EXPECT_EQ(state.consoleSpinners[0]->selected, 0) << "a hidden console row lost the focus";
  EXPECT_EQ(Selected(), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

  const md::ModuleData& data = md::Data();
  EXPECT_TRUE(Post(data.kMessageUp)) << "UP on the first row is taken and does nothing";
  EXPECT_EQ(state.focusedRow, 0);
  // Twelve steps are more than the page needs: nine go from row 0 to row 9, and the other three
  // are taken without moving.
  for (int i = 0; i < 12; ++i) EXPECT_TRUE(Post(data.kMessageDown));
  EXPECT_EQ(state.focusedRow, kResetDisplayRow) << "DOWN on the reset row stays";
  EXPECT_EQ(Selected(), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(Post(data.kMessageUp));
  EXPECT_EQ(state.focusedRow, 8);

  EXPECT_FALSE(Post(data.kMessageLeft)) << "steps reach the row through the game";
  // BACK is not taken, so the game still handles it, yet the page lets go of its anchor and focus.
  EXPECT_FALSE(Post(data.kMessageBack));
  EXPECT_EQ(state.anchorSpinner, nullptr);
  EXPECT_EQ(state.focusedRow, -1);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(OptionsPageTest, OptionsPageMovesBetweenConsoleRowsAndActions) {
  BuildOptionsPage();
  OptionsMenuState& state = OptionsMenu();
  const md::ModuleData& data = md::Data();
  EXPECT_FALSE(Post(data.kMessageDown)) << "the anchor is not selected: the console rows move";
  state.anchorSpinner->SetSelected(true);
  // With the anchor selected, DOWN leaves the console rows: the anchor loses its selection and the
  // first action row gets the focus.
  EXPECT_TRUE(Post(data.kMessageDown));
  EXPECT_EQ(state.focusedRow, kRunSetupRow);
  EXPECT_EQ(state.anchorSpinner->selected, 0);
  EXPECT_TRUE(Post(data.kMessageDown));
  // Already on the last action, so this one is taken but the focus stays.
  EXPECT_TRUE(Post(data.kMessageDown));
  EXPECT_EQ(state.focusedRow, kCheckUpdatesRow);
  // NEXT runs the focused action. The sequence is updates, up to setup, setup, then up again,
  // which returns the selection to the anchor.
  EXPECT_TRUE(Post(data.kMessageNext));
  EXPECT_TRUE(Post(data.kMessageUp));
  EXPECT_TRUE(Post(data.kMessageNext));
  EXPECT_TRUE(Post(data.kMessageUp));
  EXPECT_EQ(state.focusedRow, -1);
  EXPECT_EQ(state.anchorSpinner->selected, 1);
  EXPECT_FALSE(Post(data.kMessageNext)) << "NEXT on a console row is the script's";
  EXPECT_EQ(g_calls, (std::vector<std::string>{"updates", "setup"}));
}

TEST_F(OptionsPageTest, ResetRowRestoresDefaultsAndShowsThem) {
  BuildGraphicsPage();
  OptionsMenuState& state = OptionsMenu();
  for (SpinnerElement* row : state.pcRows) {
    // Every row is moved to its last item first, so a row that the reset fails to refresh shows up
    // in the comparison.
    if (row != nullptr) row->selection = row->itemCount - 1;
  }
  g_flagValue = "4";  // every option flag reads "4": only the filter row has that value
  state.focusedRow = kResetDisplayRow;
  EXPECT_TRUE(HandleOptionsMessage("BUTTON_NEXT"));
  EXPECT_EQ(g_calls, (std::vector<std::string>{"defaults"}));
  std::vector<int32_t> shown;
  for (size_t row = 0; row < 9; ++row) shown.push_back(state.pcRows[row]->selection);
  // Fullscreen is off, and value 0 is at index 1 of {1, 0}; vsync is on, and value 1 is at index
  // 0. The resolution index and the frame rate display give 0. For rows 4 to 8 the text "4"
  // matches only row 7, at index 3, and the others fall back to 0.
  EXPECT_EQ(shown, (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 3, 0}));
}

TEST_F(OptionsPageTest, StepsApplyAtOnceAndEditsWaitForNext) {
  BuildGraphicsPage();
  OptionsMenuState& state = OptionsMenu();
  // Sets the selection first and then applies it, because ApplyOptionsItem reads the row's current
  // selection.
  const auto step = [](SpinnerElement* row, int32_t selection) {
    row->selection = selection;
    ApplyOptionsItem(*row);
  };
  step(state.pcRows[0], 0);
  step(state.pcRows[1], 2);
  // Index 1 of {1, 0} holds the value 0, so this turns vsync off.
  step(state.pcRows[2], 1);
  step(state.pcRows[3], 1);
  step(state.pcRows[7], 3);
  state.pcRows[1]->items[3].value = 7;
  step(state.pcRows[1], 3);  // a value outside 0..3 does nothing
  // A step on the reset row or on a console row calls nothing; the defaults are restored only by
  // NEXT.
  step(state.pcRows[9], 0);
  step(state.consoleSpinners[1], 1);
  state.pcRows[4]->selection = 5;  // past the items: nothing is read
  ApplyOptionsItem(*state.pcRows[4]);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"fullscreen 1", "resolution 2560x1440", "vsync 0",
                                               "fps 1", "option 7 3"}));
}

TEST_F(OptionsPageTest, TimingRowKeepsItsEditUntilSavedAndXResetsIt) {
  ResetUiScriptState("Options\\Calibration.lua");
  OptionsMenuState& state = OptionsMenu();
  std::vector<int32_t> values;
  // Gives 41 items in which the index is (ms + 200) / 10, so selection 27 is 70 ms, 20 is 0 ms and
  // 30 is 100 ms.
  for (int32_t ms = -200; ms <= 200; ms += 10) values.push_back(ms);
  state.timingSpinner = AddSpinner(ElementManager().screenLayer, values);
  state.timingSpinner->selection = 27;
  ApplyOptionsItem(*state.timingSpinner);
  EXPECT_EQ(state.editedTimingOffsetMs, 70);

  // The held form of X is not taken; only the BUTTON_X message resets the offset and moves the
  // spinner back to 0 ms.
  EXPECT_FALSE(HandleOptionsMessage(md::Data().kMessageXHeld));
  EXPECT_TRUE(HandleOptionsMessage("BUTTON_X"));
  EXPECT_EQ(state.editedTimingOffsetMs, 0);
  EXPECT_EQ(state.timingSpinner->selection, 20);

  SetPopupLayerActive(true);
  state.timingSpinner->selection = 30;
  ApplyOptionsItem(*state.timingSpinner);
  EXPECT_FALSE(HandleOptionsMessage("BUTTON_X")) << "a popup over the page takes the message";
  // The edit made while the popup is active still counts; only the reset by X is held back.
  EXPECT_EQ(state.editedTimingOffsetMs, 100);
}

TEST_F(OptionsPageTest, LabelChoiceIsSavedOnNextAndDroppedOnBack) {
  BuildOptionsPage();
  OptionsMenuState& state = OptionsMenu();
  // Static, so that the setter can reach it without a capture. It outlives the test body and is
  // therefore cleared before use.
  static std::vector<std::pair<int32_t, uint32_t>> saved;
  saved.clear();
  SetPromptLabelHooks({.getMode = nullptr, .setMode = [](int32_t player, uint32_t mode) {
                         saved.emplace_back(player, mode);
                       }});
  state.editedPlayer = 1;
  state.labelsSpinner->selection = 2;
  ApplyOptionsItem(*state.labelsSpinner);
  EXPECT_EQ(state.pendingLabelMode, 2u);
  EXPECT_TRUE(saved.empty()) << "a step saves nothing";
  // BACK drops the pending mode but returns false, so the game can still leave the page.
  EXPECT_FALSE(Post(md::Data().kMessageBack));
  EXPECT_FALSE(state.pendingLabelMode);

  // Building the page again clears its rows but keeps editedPlayer, which is why the save below is
  // for player 1.
  BuildOptionsPage();
  state.labelsSpinner->selection = 0;
  ApplyOptionsItem(*state.labelsSpinner);
  const std::string scriptNext = "BUTTON_NEXT";  // the same text, not the game's message
  EXPECT_FALSE(Post(scriptNext));
  // Mode 0 is a real choice, so this checks that a mode is pending and not that it differs from
  // zero.
  EXPECT_TRUE(state.pendingLabelMode);
  // The save happens on NEXT although the handler returns false, so the message also goes on to
  // the script.
  EXPECT_FALSE(Post(md::Data().kMessageNext));
  EXPECT_EQ(saved, (std::vector<std::pair<int32_t, uint32_t>>{{1, 0}}));
  EXPECT_FALSE(state.pendingLabelMode);
}

// The page's references must never be followed into freed elements: a popup that recorded a row
// and closed, or a screen that ended, leaves nothing behind (the sanitizer build checks it).
TEST_F(OptionsPageTest, ReferencesIntoAClearedLayerAreDropped) {
  BuildOptionsPage();
  OptionsMenuState& state = OptionsMenu();
  SetPopupLayerActive(true);
  state.timingSpinner = AddSpinner(ElementManager().popupLayer, {0, 1});
  SpinnerElement* popupRow = AddSpinner(ElementManager().popupLayer, {0});
  // Puts a popup element in a page row, so the clear has to check each reference by itself and
  // cannot go by the field it is in.
  state.pcRows[kCheckUpdatesRow] = popupRow;
  ElementManager().ClearPopupLayer();
  EXPECT_EQ(state.timingSpinner, nullptr);
  EXPECT_EQ(state.pcRows[kCheckUpdatesRow], nullptr);
  EXPECT_NE(state.anchorSpinner, nullptr) << "the page under the popup keeps its rows";
  // The focus now names a row whose pointer is null. The message must still be handled without
  // following it.
  state.focusedRow = kCheckUpdatesRow;
  EXPECT_TRUE(Post(md::Data().kMessageDown));
  EXPECT_FALSE(HandleOptionsMessage("BUTTON_X"));

  ElementManager().screenLayer.Reset();
  EXPECT_EQ(state.anchorSpinner, nullptr);
  EXPECT_EQ(state.labelsSpinner, nullptr);
  EXPECT_EQ(state.pcRows[kRunSetupRow], nullptr);
  // With the anchor gone, the page has nothing to move from and leaves the message to the game.
  EXPECT_FALSE(Post(md::Data().kMessageDown));
}

TEST_F(OptionsPageTest, AReferenceOutsideTheLiveLayersIsNeverFollowed) {
  BuildGraphicsPage();
  OptionsMenuState& state = OptionsMenu();
  // An element the layers do not hold (as a reference kept past its list would be).
  SpinnerElement stray;
  stray.SetSelected(true);
  state.pcRows[1] = &stray;
  state.focusedRow = 0;
  EXPECT_TRUE(Post(md::Data().kMessageDown));
  EXPECT_EQ(stray.selected, 1) << "not found in a layer: not touched";
  EXPECT_FALSE(ElementInLiveLayers(&stray));
  EXPECT_TRUE(ElementInLiveLayers(state.pcRows[9]));
  // The menu state outlives this function, so the pointer has to go before stray is destroyed.
  state.pcRows[1] = nullptr;
}

// The walk looks at 256 nodes at most: index 255 is the last one found, and index 256 counts as
// absent although it is in the list. A null element or an empty list also gives false.
TEST(ElementRefsTest, TheWalkStopsAfter256Nodes) {
  ElementList layer;
  std::vector<UIElement*> elements;
  for (int i = 0; i < 300; ++i) {
    elements.push_back(new UIElement);
    layer.Append(elements.back());
  }
  EXPECT_TRUE(ElementInLayer(layer, elements[0]));
  EXPECT_TRUE(ElementInLayer(layer, elements[255]));
  EXPECT_FALSE(ElementInLayer(layer, elements[256]));
  EXPECT_FALSE(ElementInLayer(layer, nullptr));
  EXPECT_FALSE(ElementInLayer(ElementList{}, elements[0]));
}

// Covers three kinds of throw: a standard exception whose text is logged, an int that has no text,
// and a system_error from a call that returns nothing. A getter that fails returns the value it
// would give with no hook installed, false or 0.
TEST(PortServicesTest, AFailingApplicationCallIsLoggedAndActsAsWithoutThePort) {
  SetDisplaySettingsHooks({
      .getFullscreen = []() -> bool { throw std::runtime_error("flag store locked"); },
      .getResolutionIndex = []() -> uint32_t { throw 7; },
      .setVsync =
          [](bool) {
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
          },
  });
  fwk::test::CategoryCapture capture("core");
  EXPECT_FALSE(GetFullscreen());
  EXPECT_EQ(GetResolutionIndex(), 0u);
  SetVsync(true);
  SetDisplaySettingsHooks({});
  const std::vector<std::string> lines = capture.Texts();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "FWK: GetFullscreen failed: flag store locked");
  EXPECT_EQ(lines[1], "FWK: GetResolutionIndex failed");
  // The text of a system_error depends on the platform's library, so only the beginning of the
  // line is compared.
  EXPECT_TRUE(lines[2].starts_with("FWK: SetVsync failed: ")) << lines[2];
  EXPECT_FALSE(GetVsync()) << "no application: the console's behaviour";
}

}  // namespace
}  // namespace game
