/*
 * Checks how the mouse works the game's menus. Elements record their boxes while they draw, the
 * keyboard driver stores pointer and wheel events in g_mouseState, and UpdateMenuMouse matches the
 * two, then changes a selection, posts a message to the screen or opens the picker. A test
 * therefore sends its event, draws and calls Frame, and an earlier draw and Frame are needed to
 * switch the pointer on. Wheel steps run on a fake clock, so their timing is exact.
 */
#include "project/src/port/menu_mouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/port/element_bounds.h"
#include "game/port/options_menu.h"
#include "game/port/ui_hooks.h"
#include "game/script/popup_layer.h"
#include "game/script/screen_manager.h"
#include "game/ui/list_menu_element.h"
#include "game/ui/spinner_element.h"
#include "game/ui/text_element.h"
#include "game/ui/ui_element_manager.h"
#include "project/src/display_settings.h"
#include "project/src/keyboard_driver.h"
#include "project/src/port_adaptations.h"
#include "project/src/title_version.h"
#include "runtime/kernel/system_api.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "tests/support/fake_window.h"

namespace fwk {
namespace {

using Messages = std::vector<std::string>;

int64_t g_now = 1000;
int64_t FakeNow() { return g_now; }
int g_pickerOpened = 0;
void CountPickerOpen() { ++g_pickerOpened; }

// The corners go round from top left to top right, bottom right and bottom left, with y growing
// downwards.
void SetBox(game::UIQuad& quad, float x0, float y0, float x1, float y1) {
  quad.vertices[0].x = x0;
  quad.vertices[0].y = y0;
  quad.vertices[1].x = x1;
  quad.vertices[1].y = y0;
  quad.vertices[2].x = x1;
  quad.vertices[2].y = y1;
  quad.vertices[3].x = x0;
  quad.vertices[3].y = y1;
}

// A 640x480 window showing a 4:3 picture: window pixels are interface units. The mouse moves
// through the keyboard driver, as the window's events do; the UI's drawing is the recording
// calls the elements make while they draw.
class MenuMouseTest : public ::testing::Test {
 protected:
  MenuMouseTest() : window_(context_), driver_([] { return true; }) {
    game::md::LoadSynthetic();
    game::MainThreadId() = loom::kernel::GetCurrentThreadId();
    game::ElementManager().screenLayer.Reset();
    game::ElementManager().popupLayer.Reset();
    game::Popup() = game::PopupLayer{};
    g_hudActive = 0;
    g_imguiWantsInput = 0;
    g_pictureAspect = 4.0f / 3.0f;
    g_now = 1000;
    g_pickerOpened = 0;
    game::OptionsMenu() = game::OptionsMenuState{};
    // The clock and the actions are global, so the destructor takes them out again, and they go in
    // before the first update can use them.
    SetMenuMouseClock(&FakeNow);
    SetMenuMouseActions({&CountPickerOpen});
    ResetMenuMouse();
    g_mouseState.wheelListMode = 0;
    window_.width = 640;
    window_.height = 480;
    window_.OpenWithFocus();
    driver_.AttachWindow(&window_);
  }
  ~MenuMouseTest() override {
    ResetMenuMouse();
    g_mouseState.wheelListMode = 0;
    g_hudActive = 0;
    g_imguiWantsInput = 0;
    SetMenuMouseClock(nullptr);
    SetMenuMouseActions({});
    game::OptionsMenu() = game::OptionsMenuState{};
    game::ElementManager().screenLayer.Reset();
    game::ElementManager().popupLayer.Reset();
    game::Popup() = game::PopupLayer{};
  }

  // A menu of `count` rows 20 units high from y = 100, x 100 to 300.
  game::ListMenuElement* AddMenu(game::ElementList& layer, int count) {
    // The layer owns the menu once it is appended: DeleteAll on the layer frees it, so the pointer
    // returned here is borrowed.
    auto* menu = new game::ListMenuElement();
    layer.Append(menu);
    menu->size.y = 400.0f;
    menu->rowPitch = 20.0f;
    menu->items = std::make_unique<game::UIMenuItem[]>(static_cast<size_t>(count));
    menu->itemCount = count;
    // Values start at 10 so that they differ from the row numbers, and a check of selection cannot
    // pass by mixing the two up.
    for (int i = 0; i < count; ++i) menu->items[static_cast<size_t>(i)].value = 10 + i;
    return menu;
  }
  void DrawMenu(game::ListMenuElement& menu, float rowHeight = 20.0f) {
    for (int32_t i = 0; i < menu.itemCount; ++i) {
      const float y = 100.0f + rowHeight * static_cast<float>(i);
      // The three quads lie side by side, so a row's box runs from x 100 to 300. The menu has one
      // set of quads for its rows, so each row has to be recorded before the next one overwrites
      // them.
      SetBox(menu.leftEndQuad, 100, y, 110, y + rowHeight);
      SetBox(menu.lineQuad, 110, y, 290, y + rowHeight);
      SetBox(menu.rightEndQuad, 290, y, 300, y + rowHeight);
      game::RecordElementBounds(menu, i, 2);
    }
  }
  // A spinner across x 100 to 300 at `y`, 20 high, with `count` values.
  game::SpinnerElement* AddSpinner(float y, int count, bool focused) {
    auto* spinner = new game::SpinnerElement();
    game::ElementManager().screenLayer.Append(spinner);
    spinner->items = std::make_unique<game::UIMenuItem[]>(static_cast<size_t>(count));
    spinner->itemCount = count;
    spinner->position.y = y;
    spinner->selected = focused ? 1 : 0;
    return spinner;
  }
  void DrawSpinner(game::SpinnerElement& spinner) {
    const float y = spinner.position.y;
    SetBox(spinner.leftEndQuad, 100, y, 110, y + 20);
    SetBox(spinner.lineQuad, 110, y, 290, y + 20);
    SetBox(spinner.rightEndQuad, 290, y, 300, y + 20);
    game::RecordElementBounds(spinner, 0, 6);
  }

  // One screen update: the messages the mouse posted, which the frame then delivers.
  Messages Frame() {
    UpdateMenuMouse(screens_);
    Messages posted;
    for (uint32_t i = 0; i < screens_.messageCount; ++i) {
      posted.emplace_back(screens_.messages[i].Name());
    }
    // Emptying the queue takes the place of delivery. Messages left in it would make the next
    // update drop its pointer event.
    screens_.messageCount = 0;
    return posted;
  }
  void Move(int32_t x, int32_t y) {
    loom::ui::MouseEvent e;
    e.x = x;
    e.y = y;
    driver_.OnMouseMove(e);
  }
  void Click(int32_t x, int32_t y) {
    loom::ui::MouseEvent e;
    e.button = loom::ui::MouseButton::kLeft;
    e.x = x;
    e.y = y;
    // Both events come before the next frame, so the update has to see the click although the
    // button is already up again.
    driver_.OnMouseDown(e);
    driver_.OnMouseUp(e);
  }
  void Wheel(int32_t units) {
    loom::ui::MouseEvent e;
    e.x = 320;
    e.y = 240;
    e.scroll_y = units;
    driver_.OnMouseWheel(e);
  }

  const game::md::ModuleData& data_ = game::md::Data();
  loom::ui::SDLWindowedAppContext context_;
  test::FakeWindow window_;
  FwkKeyboardDriver driver_;
  game::ScreenManager screens_;
};

TEST_F(MenuMouseTest, HoverSelectsAnItemAndAClickAlsoSendsNext) {
  game::ListMenuElement& menu = *AddMenu(game::ElementManager().screenLayer, 4);
  menu.items[3].enabled = 0;
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{});
  EXPECT_EQ(g_mouseState.mouseInputEnabled, 1) << "boxes were drawn, so the left button points";

  Move(200, 150);  // row 2
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{});
  EXPECT_EQ(menu.selection, 2);

  Click(200, 125);  // row 1
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{std::string(data_.kMessageNext)});
  EXPECT_EQ(menu.selection, 1);

  for (const auto& [x, y] : {std::pair{200, 170}, std::pair{50, 110}, std::pair{300, 110}}) {
    Click(x, y);  // the disabled row, left of the menu, the right edge (boxes end before it)
    DrawMenu(menu);
    EXPECT_EQ(Frame(), Messages{}) << x << " " << y;
    EXPECT_EQ(menu.selection, 1) << x << " " << y;
  }

  // A frame without a pointer event does nothing, and a hidden menu is not hit.
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{});
  menu.visible = 0;
  Click(200, 105);
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{});
  EXPECT_EQ(menu.selection, 1);
}

TEST_F(MenuMouseTest, QueuedMessagesDropThePointer) {
  game::ListMenuElement& menu = *AddMenu(game::ElementManager().screenLayer, 3);
  DrawMenu(menu);
  // This first frame finds boxes and switches the pointer on. Without it the click below would
  // count as the A button and never reach the menu.
  Frame();
  Click(200, 145);
  DrawMenu(menu);
  screens_.PostMessage(data_.kMessageUp, 0, 0);
  EXPECT_EQ(Frame(), Messages{std::string(data_.kMessageUp)});
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{}) << "the click was given up, not kept for later";
  EXPECT_EQ(menu.selection, 0);
}

TEST_F(MenuMouseTest, SpinnerClicksStepByHalfOrWrapOnTheOptionsPages) {
  struct Case {
    const char* what;
    bool optionsPage;
    bool popup;
    int values;
    int32_t x;
    std::string_view message;
    bool pending;
  } cases[] = {
      {"left half", false, false, 3, 150, data_.kSpinnerDecrement, false},
      {"right half", false, false, 3, 250, data_.kSpinnerIncrement, false},
      {"options page, left half", true, false, 3, 150, data_.kSpinnerIncrement, true},
      {"options page under a popup", true, true, 3, 150, data_.kSpinnerDecrement, false},
      {"one value", false, false, 1, 150, data_.kMessageNext, false},
  };
  // With several values, x 150 is in the left half and steps down, x 250 steps up. On an options
  // page even the left half steps up and leaves a pending select for the spinner. An active popup
  // turns that rule off, and a spinner with one value has nothing to step, so its click means
  // Next.
  for (const Case& c : cases) {
    game::ElementManager().screenLayer.Reset();
    game::ElementManager().popupLayer.Reset();
    ResetMenuMouse();
    game::OptionsMenu().optionsPageActive = c.optionsPage;
    game::Popup().active = c.popup ? 1 : 0;
    game::SpinnerElement* spinner = AddSpinner(100, c.values, true);
    if (c.popup) {
      // The spinner belongs to the popup then.
      game::ElementManager().screenLayer.elements.clear();
      game::ElementManager().popupLayer.Append(spinner);
    }
    DrawSpinner(*spinner);
    Frame();
    Click(c.x, 110);
    DrawSpinner(*spinner);
    EXPECT_EQ(Frame(), Messages{std::string(c.message)}) << c.what;
    EXPECT_EQ(game::TakePendingSelect(*spinner), c.pending) << c.what;
    EXPECT_FALSE(game::TakePendingSelect(*spinner)) << c.what << ": taken once";
  }
}

TEST_F(MenuMouseTest, PointingAtAnotherSpinnerMovesTheFocusOneRowPerEvent) {
  game::SpinnerElement& top = *AddSpinner(100, 3, false);
  game::SpinnerElement& middle = *AddSpinner(130, 3, true);
  game::SpinnerElement& bottom = *AddSpinner(160, 3, false);
  auto draw = [&] {
    DrawSpinner(top);
    DrawSpinner(middle);
    DrawSpinner(bottom);
  };
  draw();
  Frame();
  // y 170 lies on the bottom spinner while the middle one has the focus, so one Down is posted.
  // The test leaves the focus where it is, so a second Down in the next frame would show the same
  // event used twice.
  Move(200, 170);
  draw();
  EXPECT_EQ(Frame(), Messages{std::string(data_.kMessageDown)});
  draw();
  EXPECT_EQ(Frame(), Messages{}) << "no new event, no new row";
  Click(200, 105);
  draw();
  EXPECT_EQ(Frame(), Messages{std::string(data_.kMessageUp)}) << "a click only moves the focus";
}

TEST_F(MenuMouseTest, TextPromptsGoOnBackOrOpenThePicker) {
  struct Case {
    int32_t textId;
    std::string_view message;
    int picker;
  } cases[] = {{95, data_.kMessageNext, 0},
               {99, data_.kMessageBack, 0},
               {144, data_.kMessageBack, 0},
               {273, "", 1}};
  for (const Case& c : cases) {
    game::ElementManager().screenLayer.Reset();
    ResetMenuMouse();
    g_pickerOpened = 0;
    auto* text = new game::TextElement();
    game::ElementManager().screenLayer.Append(text);
    text->textRef = c.textId;
    game::Matrix at = game::Matrix::Identity();
    // Row 3 of the matrix holds the translation. With a height of 20 the box spans y 400 to 420,
    // so the point 280, 410 lies inside it.
    at.m[3][0] = 320;
    at.m[3][1] = 400;
    auto draw = [&] {
      // The recording call names no element, so the text and its matrix are set just before it and
      // cleared right after. Left set, a later recording would be booked to this text.
      game::SetCurrentTextTarget(text, &at);
      game::RecordElementPosition(100, 20, 1);  // centred: x 270 to 370
      game::SetCurrentTextTarget(nullptr, nullptr);
    };
    draw();
    Frame();
    Move(280, 410);
    draw();
    EXPECT_EQ(Frame(), Messages{}) << c.textId << ": pointing at a prompt does nothing";
    Click(280, 410);
    draw();
    const Messages expected = c.message.empty() ? Messages{} : Messages{std::string(c.message)};
    EXPECT_EQ(Frame(), expected) << c.textId;
    EXPECT_EQ(g_pickerOpened, c.picker) << c.textId;
  }
}

TEST_F(MenuMouseTest, TextBoxesFollowTheTransformAndSkipWhatCannotBeHit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  game::TextElement text;
  text.textRef = 95;
  // justify shifts the box against the origin at x 200: with width 50, 0 starts it at 200, 1 at
  // 200 - 25 = 175 and 2 at 200 - 50 = 150. A zero, NaN or infinite size, or a NaN in the matrix,
  // gives no box.
  struct Case {
    const char* what;
    float width, height;
    int32_t justify;
    float matrixValue;  // written into the x axis' y component
    bool recorded;
    float minX, maxX;
  } cases[] = {
      {"left", 50, 10, 0, 0, true, 200, 250},
      {"centred", 50, 10, 1, 0, true, 175, 225},
      {"right", 50, 10, 2, 0, true, 150, 200},
      {"unknown justification is left", 50, 10, 7, 0, true, 200, 250},
      {"zero height", 50, 0, 0, 0, false, 0, 0},
      {"zero width", 0, 10, 0, 0, false, 0, 0},
      {"NaN width", nan, 10, 0, 0, false, 0, 0},
      {"infinite height", 50, inf, 0, 0, false, 0, 0},
      {"NaN in the transform", 50, 10, 0, nan, false, 0, 0},
  };
  for (const Case& c : cases) {
    game::ClearMouseTargets();
    game::Matrix at = game::Matrix::Identity();
    at.m[0][1] = c.matrixValue;
    at.m[3][0] = 200;
    at.m[3][1] = 300;
    game::SetCurrentTextTarget(&text, &at);
    game::RecordElementPosition(c.width, c.height, c.justify);
    const std::vector<game::ElementBounds> boxes = game::TakeElementBounds();
    ASSERT_EQ(boxes.size(), c.recorded ? 1u : 0u) << c.what;
    if (!c.recorded) continue;
    EXPECT_EQ(boxes[0].kind, game::kBoundsText);
    EXPECT_EQ(boxes[0].id, 95u);
    EXPECT_FLOAT_EQ(boxes[0].minX, c.minX) << c.what;
    EXPECT_FLOAT_EQ(boxes[0].maxX, c.maxX) << c.what;
    EXPECT_FLOAT_EQ(boxes[0].minY, 300) << c.what;
    EXPECT_FLOAT_EQ(boxes[0].maxY, 310) << c.what;
  }
  game::SetCurrentTextTarget(nullptr, nullptr);
  game::RecordElementPosition(50, 10, 0);
  EXPECT_TRUE(game::TakeElementBounds().empty()) << "no text element is being drawn";

  game::SpinnerElement spinner;
  SetBox(spinner.leftEndQuad, 0, 0, 10, 10);
  SetBox(spinner.lineQuad, 10, 0, 20, 10);
  SetBox(spinner.rightEndQuad, 20, 0, 30, 10);
  // One NaN corner in one of the three quads is enough to drop the whole box of the spinner.
  spinner.lineQuad.vertices[2].y = nan;
  game::RecordElementBounds(spinner, 0, 6);
  game::RecordElementBounds(spinner, 0, 2);  // not a list menu: nothing
  EXPECT_TRUE(game::TakeElementBounds().empty());
}

TEST_F(MenuMouseTest, The257thBoxOfAFrameIsNotClickable) {
  // The 257 rows of height 1 end at y 357, well inside the 480 high picture, so the last row is
  // missed for want of a box and not for lying off screen. With room for 256 boxes, rows 0 to 255
  // get one.
  game::ListMenuElement& menu = *AddMenu(game::ElementManager().screenLayer, 257);
  DrawMenu(menu, 1.0f);  // rows y 100 + i to 101 + i
  EXPECT_EQ(game::MouseTargets().elementBounds.size(), game::kMaxElementBounds);
  Frame();
  Move(200, 355);  // row 255, the 256th
  DrawMenu(menu, 1.0f);
  Frame();
  EXPECT_EQ(menu.selection, 255);
  Move(200, 356);  // row 256
  DrawMenu(menu, 1.0f);
  Frame();
  EXPECT_EQ(menu.selection, 255);
}

TEST_F(MenuMouseTest, TheHudAndOverlaysKeepTheMouseAway) {
  game::ListMenuElement& menu = *AddMenu(game::ElementManager().screenLayer, 3);
  DrawMenu(menu);
  Frame();
  g_hudActive = 1;  // the gameplay HUD, no popup: the clicks are the A button
  // The frame before left the pointer on. The update now has to give up this click and switch the
  // pointer off.
  Click(200, 145);
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{});
  EXPECT_EQ(menu.selection, 0);
  EXPECT_EQ(g_mouseState.hudMouseAllowed, 0);
  EXPECT_EQ(g_mouseState.mouseInputEnabled, 0);

  // A popup over the HUD takes the mouse.
  game::Popup().active = 1;
  game::ListMenuElement& pause = *AddMenu(game::ElementManager().popupLayer, 3);
  DrawMenu(pause);
  // This update sees the popup and turns the pointer back on. It has to run before the click,
  // because the driver settles what the left button means when it goes down.
  Frame();
  EXPECT_EQ(g_mouseState.hudMouseAllowed, 1);
  Click(200, 145);
  DrawMenu(pause);
  EXPECT_EQ(Frame(), Messages{std::string(data_.kMessageNext)});
  EXPECT_EQ(pause.selection, 2);

  // An overlay that takes input: nothing reaches the game, and the pointer is off.
  g_imguiWantsInput = 1;
  DrawMenu(pause);
  Frame();
  Click(200, 105);
  DrawMenu(pause);
  EXPECT_EQ(Frame(), Messages{});
  EXPECT_EQ(pause.selection, 2);
  EXPECT_EQ(g_mouseState.mouseInputEnabled, 0);
}

// Under the sanitizer: the box of a menu freed with its popup stays in the list for a frame; it
// lies over the live menu and comes later, so it would be the hit if it were ever read.
TEST_F(MenuMouseTest, AClosedPopupsElementIsNeverRead) {
  game::ListMenuElement& live = *AddMenu(game::ElementManager().screenLayer, 3);
  game::Popup().active = 1;
  game::ListMenuElement& gone = *AddMenu(game::ElementManager().popupLayer, 3);
  DrawMenu(gone);
  Frame();
  // The pending select also names the menu about to be freed, so it must not be read through
  // either, nor be taken for the live menu at the end.
  game::MouseTargets().pendingSelect = &gone;
  DrawMenu(live);
  DrawMenu(gone);
  // The menu is freed after it was drawn, so its boxes outlive it. The click has to pass over them
  // and land on row 2 of the live menu.
  game::ElementManager().popupLayer.DeleteAll();
  game::Popup().active = 0;
  Click(200, 145);
  EXPECT_EQ(Frame(), Messages{std::string(data_.kMessageNext)});
  EXPECT_EQ(live.selection, 2);
  EXPECT_FALSE(game::TakePendingSelect(live));
}

TEST_F(MenuMouseTest, WheelStepsOnASongList) {
  game::ListMenuElement& menu = *AddMenu(game::ElementManager().screenLayer, 3);
  // Announcing a change does not turn list mode on; that happens once the new screen's name is
  // given, here the song list.
  NoteMenuMouseScreenChanging();
  EXPECT_EQ(g_mouseState.wheelListMode, 0);
  NoteMenuMouseScreenChanged("Main\\ChooseSong.lua");
  ASSERT_EQ(g_mouseState.wheelListMode, 1);
  DrawMenu(menu);
  Frame();
  const std::string up(data_.kMessageUp);
  const std::string down(data_.kMessageDown);
  const std::string next(data_.kMessageNext);
  // Positive units post Up. The 360 units at 2000 are three steps: one goes at 2000, one at 2150
  // and one is left. Another 360 at 2200 would make four, so three are kept and go at 2300, 2450
  // and 2600. At 3100 the opposite turn drops the two steps still waiting, and its own step goes
  // at 3150, since 150 ms must pass after the one at 3000.
  struct Tick {
    int64_t at;
    int32_t wheel;  // units turned before the frame
    Messages posted;
  } ticks[] = {
      {1000, 120, {up}},  // one notch, one step at once
      {1100, 0, {}},
      {2000, 360, {up}},  // three notches: three steps 150 ms apart
      {2100, 0, {}},
      {2150, 0, {up}},
      {2200, 360, {}},  // more within 450 ms: still at most
                        // three pending
      {2300, 0, {up}},
      {2450, 0, {up}},
      {2600, 0, {up}},
      {2750, 0, {}},
      {3000, 360, {up}},
      {3100, -120, {}},  // the other way drops what was left
      {3150, 0, {down}},
      {3300, 0, {}},
      {4000, 60, {}},  // half notches add up
      {4100, 60, {up}},
      {5000, 60, {}},  // a half notch forgotten after 450 ms
      {5500, 60, {}},
  };
  // In the last rows, 60 at 4000 and 60 at 4100 add up to a notch of 120. At 5500 the 60 from 5000
  // is 500 ms old, so it is gone and the new 60 stands alone.
  for (const Tick& t : ticks) {
    g_now = t.at;
    if (t.wheel != 0) Wheel(t.wheel);
    DrawMenu(menu);
    EXPECT_EQ(Frame(), t.posted) << "at " << t.at;
  }

  // While the script has messages queued, no step is sent and the pending ones are forgotten.
  g_now = 6000;
  Wheel(360);
  screens_.PostMessage(data_.kMessageX, 0, 0);
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{std::string(data_.kMessageX)});
  // 200 ms on, a next step would be due and still inside the 450 ms, so steps kept by mistake
  // would be posted here.
  g_now = 6200;
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{});

  // A click on the list chooses; hovering does not select on a list screen.
  Move(200, 145);
  Click(200, 145);
  DrawMenu(menu);
  EXPECT_EQ(Frame(), Messages{next});
  // y 145 is on row 2, yet selection stays 0: on a list screen the click posts Next and does not
  // move the selection.
  EXPECT_EQ(menu.selection, 0);
}

TEST(RepeatTimer, StepsEvery150MsUntilTheDeadline) {
  // The sign of pendingSteps is the direction of the step returned, and each step sets nextStepMs
  // to now + 150. The call at 500 gives 650, so 649 is too early and 650 is due, and by 800 both
  // steps are used up.
  WheelRepeatState state{.remainder = 50, .pendingSteps = -2, .nextStepMs = 0, .deadlineMs = 1000};
  EXPECT_EQ(RepeatTimer(state, 500), -1);
  EXPECT_EQ(state.nextStepMs, 650);
  EXPECT_EQ(RepeatTimer(state, 649), 0);
  EXPECT_EQ(RepeatTimer(state, 650), -1);
  EXPECT_EQ(RepeatTimer(state, 800), 0) << "none left";
  state.pendingSteps = 3;
  EXPECT_EQ(RepeatTimer(state, 1000), 1) << "the deadline itself still counts";
  // Two steps are still waiting here, but the deadline of 1000 has passed, so the call clears them
  // and the remainder and sends nothing.
  EXPECT_EQ(RepeatTimer(state, 1001), 0);
  EXPECT_EQ(state.pendingSteps, 0);
  EXPECT_EQ(state.remainder, 0);
}

}  // namespace
}  // namespace fwk
