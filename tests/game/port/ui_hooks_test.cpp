/*
 * Checks the port's changes to menus and on-screen texts: rows removed or inserted, prompts hidden
 * or reworded without a gamepad, and label modes copied from hooks into the player records. The
 * code under test works on process-wide state such as the element layers, screen flags, menu
 * states and player records, so the fixtures prepare it before a case and put it back afterwards.
 * Elements go into a layer as raw pointers that no test deletes; resetting the layer ends them.
 * The hooks are lambdas over static fixture fields, which lets a case change their answers midway.
 */
#include "game/port/ui_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/port/options_menu.h"
#include "game/port/prompt_labels.h"
#include "game/port/script_load.h"
#include "game/port/visualiser_menu.h"
#include "game/script/ui_frame.h"
#include "game/ui/spinner_element.h"
#include "game/ui/text_element.h"
#include "game/ui/ui_element_manager.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

TEST(ButtonGlyphTest, OnlyTheWholeTokensCount) {
  for (std::u16string token : {u"{A}", u"{B}", u"{X}", u"{Y}", u"{DP}", u"{LT}", u"{RT}", u"{LB}",
                               u"{RB}", u"{LS}", u"{RS}", u"{START}", u"{BACK}", u"{J}"}) {
    EXPECT_TRUE(IsButtonGlyphToken(token.data(), token.size()));
  }
  // Covers wrong case, a missing brace, no braces, an unknown name, trailing text, the empty
  // string and a shortened name.
  for (std::u16string other : {u"{a}", u"{A", u"A", u"{AB}", u"{START}x", u"", u"{STAR}"}) {
    EXPECT_FALSE(IsButtonGlyphToken(other.data(), other.size()));
  }
  const std::u16string cut = u"{START}";
  // Length 3 leaves only {ST, although the full token follows in memory, so the check must not
  // read past the given length.
  EXPECT_FALSE(IsButtonGlyphToken(cut.data(), 3)) << "compared over the length given";
  EXPECT_FALSE(IsButtonGlyphToken(nullptr, 0));
}

// Builds a menu whose rows carry the given text ids in order.
std::unique_ptr<UIMenu> MenuOf(std::vector<int32_t> textIds) {
  auto menu = std::make_unique<UIMenu>();
  menu->itemCount = static_cast<int32_t>(textIds.size());
  menu->items = std::make_unique<UIMenuItem[]>(textIds.size());
  for (size_t i = 0; i < textIds.size(); ++i) {
    menu->items[i].textRef = textIds[i];
    // Values run from 100 by original position, so a row can still be recognised after others are
    // removed or inserted.
    menu->items[i].value = static_cast<int32_t>(i) + 100;
  }
  return menu;
}

// Reads only itemCount rows, so what a removal leaves behind in the array doesn't count.
std::vector<int32_t> TextIds(const UIMenu& menu) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < menu.itemCount; ++i) ids.push_back(menu.items[i].textRef);
  return ids;
}

TEST(MenuRowsTest, TwoSevenRowMenusLoseTheirRows111And10) {
  // The third menu differs from the first only in its last id and the fourth lacks that row; both
  // stay unchanged. The whole row list decides, not the mere presence of 111 and 10.
  const std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> cases = {
      {{8, 9, 111, 10, 91, 215, 11}, {8, 9, 91, 215, 11}},
      {{31, 32, 194, 111, 10, 91, 29}, {31, 32, 194, 91, 29}},
      {{8, 9, 111, 10, 91, 215, 12}, {8, 9, 111, 10, 91, 215, 12}},
      {{8, 9, 111, 10, 91, 215}, {8, 9, 111, 10, 91, 215}},
  };
  for (const auto& [before, after] : cases) {
    auto menu = MenuOf(before);
    RemoveHiddenOptionRows(*menu);
    EXPECT_EQ(TextIds(*menu), after);
  }
}

class VisualiserMenuTest : public ::testing::Test {
 protected:
  // Static because the hook lambdas capture nothing and can reach only static members.
  static inline bool active = true;
  static inline int pickerOpened = 0;
  void SetUp() override {
    md::LoadSynthetic();
    active = true;
    pickerOpened = 0;
    SetVisualiserPlayerHooks(
        {.isVisualiserActive = [] { return active; }, .openMusicPicker = [] { ++pickerOpened; }});
    SetPopupLayerActive(false);
    // The menus' state lives for the whole process; each case starts from none logged.
    VisualiserMenuState& state = VisualiserMenu();
    state.visualiserHudActive = false;
    // These point at menus of an earlier case that may already be gone, so they are cleared before
    // anything compares or follows them.
    state.lastParsedMenu = state.lastShownMenu = state.injectedMenu = nullptr;
    state.loggedTextIds.clear();
  }
  void TearDown() override {
    // The hooks are emptied so that later tests don't see this fixture's visualiser as active.
    SetVisualiserPlayerHooks({});
    ElementManager().screenLayer.Reset();
    ElementManager().popupLayer.Reset();
    SetPopupLayerActive(false);
  }
};

TEST_F(VisualiserMenuTest, ClosingMenusGetSelectMusicBeforeTheirLastItem) {
  // The first and last ids pick the menu: 31 with 29, or 271 with 272. The seven-row menu also
  // loses its five middle rows, while a different last id or the reversed order changes nothing.
  const std::vector<std::pair<std::vector<int32_t>, std::vector<int32_t>>> cases = {
      {{31, 29}, {31, 392, 29}},
      {{271, 272}, {271, 392, 272}},
      {{31, 1, 2, 3, 4, 5, 29}, {31, 392, 29}},
      {{31, 28}, {31, 28}},
      {{29, 31}, {29, 31}},
  };
  for (const auto& [before, after] : cases) {
    auto menu = MenuOf(before);
    // Selects the last row, which for seven rows is index 6 and would lie outside the three rows
    // left after the change.
    menu->selection = menu->itemCount - 1;
    InjectVisualiserMenuItem(*menu);
    EXPECT_EQ(TextIds(*menu), after);
    // Only the changed menus have three rows here; the untouched ones keep two.
    if (after.size() == 3) {
      EXPECT_EQ(menu->items[1].value, 32767);
      // The closing row keeps the value MenuOf gave it: 100 + 6 for the seven-row menu, 100 + 1
      // for the two-row ones.
      EXPECT_EQ(menu->items[2].value, before.size() == 7 ? 106 : 101) << "the closing item";
      EXPECT_LE(menu->selection, 2) << "the selection stays on an item";
    }
  }
  // With the visualiser inactive, even a menu that matches is left as it was.
  active = false;
  auto untouched = MenuOf({31, 29});
  InjectVisualiserMenuItem(*untouched);
  EXPECT_EQ(TextIds(*untouched), (std::vector<int32_t>{31, 29}));
}

TEST_F(VisualiserMenuTest, NextOnSelectMusicOpensThePickerOnlyWhileTheMenuLives) {
  UIMenu* menu = MenuOf({31, 29}).release();
  // The layer takes over the released menu, so the reset further down is what ends its life.
  ElementManager().screenLayer.Append(menu);
  InjectVisualiserMenuItem(*menu);
  const std::string& next = md::Data().kMessageNext;
  EXPECT_FALSE(HandleSelectMusic(next)) << "item 0 selected";
  // Index 1 is the inserted row, between the original first and last.
  menu->selection = 1;
  // Only the next message is taken on this row; back must pass through to the menu's normal
  // handling.
  EXPECT_FALSE(HandleSelectMusic(md::Data().kMessageBack));
  EXPECT_TRUE(HandleSelectMusic(next));
  EXPECT_EQ(pickerOpened, 1);
  ElementManager().screenLayer.Reset();
  EXPECT_EQ(VisualiserMenu().injectedMenu, nullptr) << "the screen's end drops the menu";
  // The old menu is gone by now, so the message has to be refused without touching it.
  EXPECT_FALSE(HandleSelectMusic(next));
  EXPECT_EQ(pickerOpened, 1);
}

// Diagnostics, at debug level only: an ordinary run's log never holds them.
TEST_F(VisualiserMenuTest, MenusAndTextsAreLoggedOnceAtDebugLevel) {
  fwk::test::CategoryCapture capture("core", spdlog::level::debug);
  UIMenu* menu = MenuOf({31, 29}).release();
  ElementManager().screenLayer.Append(menu);
  InjectVisualiserMenuItem(*menu);
  LogShownVisualiserMenu();
  // The repeated calls here and for the text below must add nothing, which leaves three lines in
  // all: parsed, shown and text.
  LogShownVisualiserMenu();
  auto* text = new TextElement;
  text->textRef = 273;
  ElementManager().screenLayer.Append(text);
  BeginElementTextDraw(*text);
  BeginElementTextDraw(*text);
  for (const fwk::test::CapturedLine& line : capture.Lines()) {
    EXPECT_EQ(line.level, spdlog::level::debug) << line.text;
  }
  const std::vector<std::string> lines = capture.Texts();
  ASSERT_EQ(lines.size(), 3u);
  // Ids and values are logged in hex: 31 is 1F, 29 is 1D, and the values 100 and 101 are 64 and
  // 65. This line shows the two rows as they were before the insertion.
  EXPECT_TRUE(lines[0].ends_with(" parsed count 2 sel 0: [1F v64 f1] [1D v65 f1]")) << lines[0];
  // The inserted row appears as 188 and 7FFF, which are 392 and 32767.
  EXPECT_TRUE(lines[1].ends_with(" shown count 3 sel 0: [1F v64 f1] [188 v7FFF f1] [1D v65 f1]"))
      << lines[1];
  // Text id 273 is 111 in hex.
  EXPECT_TRUE(lines[2].starts_with("FWK: Visualiser text 111 object ")) << lines[2];
  EXPECT_TRUE(lines[2].ends_with(" popup 0 flag688 1")) << lines[2];
}

class PromptTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    SetPopupLayerActive(false);
  }
  void TearDown() override {
    // The gamepad flag is a plain global, so it goes back to connected for whatever test runs
    // next.
    g_gamepadConnected = 1;
    SetHudActive(false);
    SetTitleScreenActive(false);
    ElementManager().popupLayer.Reset();
    SetPopupLayerActive(false);
  }
};

TEST_F(PromptTextTest, ControllerPromptsHideWithoutAGamepadOutsideTheHudAndOpenPopups) {
  TextElement prompt;
  // Id 97 is treated as a controller prompt and 101 below as ordinary words; only the first reacts
  // to the gamepad.
  prompt.textRef = 97;
  TextElement words;
  words.textRef = 101;
  g_gamepadConnected = 1;
  EXPECT_FALSE(ShouldHideText(prompt));
  g_gamepadConnected = 0;
  EXPECT_TRUE(ShouldHideText(prompt));
  EXPECT_FALSE(ShouldHideText(words));
  SetHudActive(true);
  EXPECT_FALSE(ShouldHideText(prompt)) << "the in-game HUD keeps its prompts";
  SetHudActive(false);

  // This prompt sits in the popup layer, while the one above is in no layer at all and so counts
  // as lying under the popup.
  auto* inPopup = new TextElement;
  inPopup->textRef = 62;
  ElementManager().popupLayer.Append(inPopup);
  SetPopupLayerActive(true);
  EXPECT_FALSE(ShouldHideText(*inPopup)) << "the open popup's prompts stay";
  EXPECT_TRUE(ShouldHideText(prompt)) << "the screen's under the popup go";
}

TEST_F(PromptTextTest, TitleAsksForAnyKeyWithoutAGamepad) {
  g_gamepadConnected = 0;
  EXPECT_EQ(SubstituteTitlePromptText(43), 43) << "not the title screen";
  // A screen change runs as start, name, end, and the title flag rises only at the end.
  NoteScreenChangeStart();
  NoteScreenNamed("Main\\TitleScreen.lua");
  EXPECT_FALSE(TitleScreenActive()) << "the flags stay down while the screen starts";
  NoteScreenChangeEnd("Main\\TitleScreen.lua");
  EXPECT_EQ(SubstituteTitlePromptText(43), 363);
  // Only id 43 is swapped for 363; a neighbouring id passes through even on the title screen.
  EXPECT_EQ(SubstituteTitlePromptText(44), 44);
  g_gamepadConnected = 1;
  EXPECT_EQ(SubstituteTitlePromptText(43), 43);
}

TEST_F(PromptTextTest, ScreenChangesRaiseTheFlagsOfTheScreenThatRuns) {
  struct Case {
    std::string name;
    bool title, hud, visualiser;
  };
  // Names must match exactly: lower case or a trailing space raises no flag. The visualiser's HUD
  // counts as a HUD too, so it raises both flags.
  const std::vector<Case> cases = {
      {"Main\\TitleScreen.lua", true, false, false},
      {"Ingame\\Hud.lua", false, true, false},
      {"Ingame\\GetReady_2p.lua", false, true, false},
      {"Ingame\\Hud_Visualiser.lua", false, true, true},
      {"ingame\\hud.lua", false, false, false},
      {"Ingame\\Hud.lua ", false, false, false},
      {"Main\\MainMenu.lua", false, false, false},
  };
  for (const Case& c : cases) {
    // Nothing is reset between cases, so each one also shows that the flags of the screen before
    // it come down.
    NoteScreenChangeStart();
    NoteScreenNamed(c.name);
    NoteScreenChangeEnd(c.name);
    EXPECT_EQ(TitleScreenActive(), c.title) << c.name;
    EXPECT_EQ(HudActive(), c.hud) << c.name;
    EXPECT_EQ(VisualiserHudActive(), c.visualiser) << c.name;
  }
}

class PromptLabelTest : public ::testing::Test {
 protected:
  // The modes the hook reports, indexed by player; cases rewrite them to imitate a changed
  // setting.
  static inline std::array<uint32_t, 2> flagModes{};
  void SetUp() override {
    md::LoadSynthetic();
    flagModes = {1, 2};
    // Player 1 reads the second entry and any other number the first, so the index stays inside
    // the two-element array.
    SetPromptLabelHooks({.getMode = [](int32_t player) { return flagModes[player == 1 ? 1 : 0]; },
                         .setMode = nullptr});
    for (PlayerRecord& record : PlayerRecords()) record.save.promptLabelMode = 0;
    SetPopupLayerActive(false);
  }
  void TearDown() override {
    SetPromptLabelHooks({});
    // Script state and the edited player outlive a case, so both return to neutral values before
    // the layer's elements go.
    ResetUiScriptState("Main\\MainMenu.lua");
    OptionsMenu().editedPlayer = 0;
    ElementManager().screenLayer.Reset();
  }
  static uint32_t Mode(int player) { return PlayerRecords()[player].save.promptLabelMode; }
};

TEST_F(PromptLabelTest, RecordsFollowTheSettingsEveryFrame) {
  StepPromptLabels();
  EXPECT_EQ(Mode(0), 1u);
  EXPECT_EQ(Mode(1), 2u);
  flagModes = {0, 1};
  StepPromptLabels();
  EXPECT_EQ(Mode(0), 0u);
  EXPECT_EQ(Mode(1), 1u);
  // Without a getMode hook the step must leave the records alone, so player 0 keeps the 0 copied
  // just before.
  SetPromptLabelHooks({});
  StepPromptLabels();
  EXPECT_EQ(Mode(0), 0u) << "without the port the game's own choice stays";
}

TEST_F(PromptLabelTest, ThePageShowsTheEditedPlayersModeUntilAChoiceIsPending) {
  ResetUiScriptState("Options\\Options.lua");
  OptionsMenuState& state = OptionsMenu();
  auto* row = new SpinnerElement;
  row->itemCount = 3;
  row->items = std::make_unique<UIMenuItem[]>(3);
  // Each value equals its index, so a selection can be read directly as a mode.
  for (int32_t i = 0; i < 3; ++i) row->items[i].value = i;
  ElementManager().screenLayer.Append(row);
  // The state only refers to the row, which the screen layer holds.
  state.labelsSpinner = row;

  // The index counts from zero, so 1 is player 2, whose reported mode is 2.
  state.editedPlayer = 1;
  StepPromptLabels();
  EXPECT_EQ(Mode(1), 2u);
  EXPECT_EQ(row->selection, 2) << "the row shows player 2's mode";

  state.pendingLabelMode = 0;
  row->selection = 0;
  // Both reported modes change while a choice is pending. Player 0 goes from 1 to 2 as usual, but
  // the edited player keeps 2 although the hook now says 1, and the row stays at the chosen 0.
  flagModes = {2, 1};
  StepPromptLabels();
  EXPECT_EQ(row->selection, 0) << "a pending choice is not pulled back";
  EXPECT_EQ(Mode(1), 2u) << "nor is the edited player's record";
  EXPECT_EQ(Mode(0), 2u) << "the other player keeps following";
}

}  // namespace
}  // namespace game
