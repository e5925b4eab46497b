/*
 * Loads list menus and spinners from Lua tables and checks how they select, scroll, fade and fill
 * their quads. The fixture runs the common loader before the type's own one; tests then drive the
 * element with direct calls or pad messages. Positions are read from the element's quads or from
 * the bounds that Render records. Those bounds and the draw list are shared by all elements, so
 * they have to be emptied before a drawing is measured.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <lua.hpp>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "game/port/element_bounds.h"
#include "game/script/script_message.h"
#include "game/ui/list_menu_element.h"
#include "game/ui/spinner_element.h"
#include "game/ui/ui_draw_list.h"
#include "tests/game/ui/ui_test_support.h"

namespace game {
namespace {

using testing::Message;

// Item i gets text 100 + i and value i, so selecting by value and selecting by row mean the same
// in these tests. The result is a fragment for use inside a larger table; Lua accepts the trailing
// comma.
std::string Items(int n) {
  std::string items = "items = {";
  for (int i = 0; i < n; ++i)
    items += "{text = " + std::to_string(100 + i) + ", value = " + std::to_string(i) + "},";
  return items + "}";
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }
  template <typename T>
  void Load(T& element, const std::string& table) {
    // The common loader finds the table at stack index 2. Both loaders together have to leave one
    // value, and popping it empties the stack, so index 2 is right again for the next Load.
    lua_.Push(table);
    element.LoadCommonProperties(lua_.get(), 2);
    element.LoadFromTable(lua_.get());
    EXPECT_EQ(lua_gettop(lua_.get()), 1);
    lua_pop(lua_.get(), 1);
  }
  testing::LuaState lua_;
};

TEST_F(MenuTest, ItemsFromTheTable) {
  ListMenuElement menu;
  Load(menu,
       R"({items = {{text = 42, value = 7}, {text = "KEY", value = 8, flags = {true, false, true}},
                          {value = 9}}})");
  ASSERT_EQ(menu.itemCount, 3);
  // A numeric text is kept as a reference. A string is stored in the item and marked with a
  // reference of -1, and an item without text gets 0.
  EXPECT_EQ(menu.items[0].textRef, 42);
  EXPECT_EQ(menu.items[1].textRef, -1);
  EXPECT_STREQ(menu.items[1].text.data(), "KEY");
  // Bit 0 is set without being listed, and entry k of the flags, counted from 0, goes to bit k +
  // 1. So true, false, true gives 1 + 2 + 8.
  EXPECT_EQ(menu.items[1].flagBits, 1u | 2u | 8u);
  EXPECT_EQ(menu.items[2].textRef, 0);
  menu.SelectByValue(9);
  EXPECT_EQ(menu.GetSelectedItemValue(), 9);
  menu.SetItemEnabled(9, 0);
  EXPECT_FALSE(menu.IsSelectedItemEnabled());
  // An unknown value leaves the selection where it was.
  menu.SelectByValue(1234);
  EXPECT_EQ(menu.selection, 2);
  // Flags past the word's 31 bits are not read.
  ListMenuElement many;
  std::string flags = "{items = {{value = 1, flags = {";
  // Forty flags are offered for bits 1 to 31. Together with bit 0 they fill the word, and the rest
  // must not shift past its end.
  for (int k = 0; k < 40; ++k) flags += "true, ";
  Load(many, flags + "}}}}");
  ASSERT_EQ(many.itemCount, 1);
  EXPECT_EQ(many.items[0].flagBits, 0xFFFFFFFFu);
  // A selection outside the items selects nothing.
  for (const int32_t outside : {3, -1, 100}) {
    // SelectItem stores even an index with no item behind it, so the readers have to check the
    // range themselves: they answer null, 0 and false.
    menu.SelectItem(outside);
    EXPECT_EQ(menu.SelectedItem(), nullptr) << outside;
    EXPECT_EQ(menu.GetSelectedItemValue(), 0) << outside;
    EXPECT_FALSE(menu.IsSelectedItemEnabled()) << outside;
  }
}

// A box of 80 with a pitch of 10 shows rows 0 to 7, and two rows of margin hold the highlight at
// row 5. At selection 17 the window starts at item 12 and already ends with item 19, so the last
// two steps move the highlight to rows 6 and 7.
TEST_F(MenuTest, TwentyItemWalkKeepsTwoRowsOfMargin) {
  ListMenuElement menu;
  Load(menu, "{height = 80, row_spacing = 10, " + Items(20) + "}");  // eight visible rows
  std::vector<int32_t> rows;
  for (int i = 0; i < 19; ++i) {
    menu.SelectNext();
    // The negated offset is the visible row of the highlight, counted from the top of the box.
    rows.push_back(-menu.rowOffset);
  }
  // The highlight moves down to row 5, the window scrolls while the selection is at most 17,
  // then the highlight moves for the last two items.
  const std::vector<int32_t> expected = {1, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 7};
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(menu.selection, 19);
}

// The top of each row's frame in one drawing, by item.
std::vector<float> RowTops(ListMenuElement& menu) {
  // Discards bounds recorded by earlier drawings, so the boxes read below come from this Render
  // alone.
  TakeElementBounds();
  DrawList().BeginFrame();
  menu.Render();
  // Rows without a box stay NAN. As NAN is not equal to itself, a missing row makes a caller's
  // comparison fail instead of passing unnoticed.
  std::vector<float> tops(static_cast<size_t>(menu.itemCount), NAN);
  for (const ElementBounds& box : TakeElementBounds()) {
    // The element check leaves out boxes of others, and the size check protects the index, since a
    // box's id is used as the item number.
    if (box.element == &menu && box.id < tops.size()) tops[box.id] = box.minY;
  }
  return tops;
}

// A row restored by value through the menus' common operation (what a script's SetSelection
// reaches) draws the rows where the pad's steps down to it would: in place while the list fits
// its box, scrolled by the rows the steps scroll otherwise.
TEST_F(MenuTest, ARowRestoredByValueDrawsTheRowsWhereStepsToItWould) {
  struct Case {
    int items;
    int target;
  };
  // Five items fit the eight visible rows. Of twenty, item 6 needs a scroll of 1 row, item 12 one
  // of 7 and item 19 one of 12, by the same margin as in the walk above.
  for (const Case c : {Case{5, 1}, Case{5, 4}, Case{20, 6}, Case{20, 12}, Case{20, 19}}) {
    SCOPED_TRACE(std::to_string(c.items) + " items, row " + std::to_string(c.target));
    const std::string table =
        "{y = 100, height = 80, width = 200, end_size = 10, row_spacing = 10, "
        "menu_end_l = {u = 0}, menu_double_line = {u = 0}, menu_end_r = {u = 0}, " +
        Items(c.items) + "}";  // eight rows in view
    // One menu stays untouched, one is stepped to the target and one is restored by value, all
    // from the same table, so only the way to the row differs.
    ListMenuElement fresh, stepped, restored;
    Load(fresh, table);
    Load(stepped, table);
    Load(restored, table);
    while (stepped.selection < c.target) stepped.SelectNext();
    stepped.scrollOffset = 0.0f;  // once the scroll has eased back
    static_cast<UIMenu&>(restored).SelectByValue(c.target);
    ASSERT_EQ(restored.selection, c.target);
    const std::vector<float> tops = RowTops(restored);
    EXPECT_EQ(tops, RowTops(stepped));
    if (c.items <= 8) {
      EXPECT_EQ(tops, RowTops(fresh)) << "a list that fits does not move";
    }
  }
}

TEST_F(MenuTest, Messages) {
  ListMenuElement menu;
  Load(menu, "{row_spacing = 10, height = 100, player = 1, " + Items(5) + "}");
  menu.HandleMessage(Message("BUTTON_UP_PRESS", 0.0f));
  EXPECT_EQ(menu.selection, 0) << "another pad is ignored";
  // A press wraps from item 0 to item 4. The step message that follows in the same frame would
  // otherwise move on to 3.
  menu.HandleMessage(Message("BUTTON_UP_PRESS", 1.0f));
  menu.HandleMessage(Message("BUTTON_UP", 1.0f));
  EXPECT_EQ(menu.selection, 4) << "the press wraps and the step of the same frame is ignored";
  // Update ends the frame in which steps are ignored. Six steps up from 4 then stop at 0; with a
  // wrap they would have ended at 3.
  menu.Update(0.0f);
  for (int i = 0; i < 6; ++i) menu.HandleMessage(Message("BUTTON_UP", 1.0f));
  EXPECT_EQ(menu.selection, 0);
  menu.HandleMessage(Message("BUTTON_NEXT", 1.0f));
  EXPECT_EQ(menu.followMode, 2);

  ListMenuElement empty;
  Load(empty, "{items = {}}");
  empty.HandleMessage(Message("BUTTON_UP_PRESS"));
  empty.HandleMessage(Message("BUTTON_DOWN_PRESS"));
  EXPECT_EQ(empty.selection, 0) << "a wrap on an empty menu does nothing";
}

// The box covers y 100 to 150 and the fade runs over one pitch of 10 outside it. A row at 95 is
// halfway through, and the wide limits on its value leave the rounding open.
TEST_F(MenuTest, RowFadesAndFollowModes) {
  ListMenuElement menu;
  Load(menu, "{y = 100, height = 50, row_spacing = 10, slide_delay = 0.5, " + Items(3) + "}");
  EXPECT_EQ(ComputeRowFade(menu, 90.0f), 0) << "one pitch above the box";
  EXPECT_EQ(ComputeRowFade(menu, 120.0f), 255);
  EXPECT_EQ(ComputeRowFade(menu, 150.0f), 255) << "exactly at the bottom";
  EXPECT_EQ(ComputeRowFade(menu, 200.0f), 0);
  const uint8_t half = ComputeRowFade(menu, 95.0f);
  EXPECT_GT(half, 100);
  EXPECT_LT(half, 160);
  // With no pitch there is no distance to fade over, so rows outside the box are hidden and rows
  // inside are fully shown.
  menu.rowPitch = 0.0f;
  EXPECT_EQ(ComputeRowFade(menu, 99.0f), 0) << "a pitch of 0 cuts hard";
  EXPECT_EQ(ComputeRowFade(menu, 120.0f), 255);
  menu.rowPitch = 10.0f;

  menu.position.x = 300.0f;
  // A quarter of a second is less than the slide_delay of 0.5, so only the selected row has moved.
  // In follow mode 2 the farthest row takes the new x even with no time passing.
  menu.Update(0.25f);
  EXPECT_EQ(menu.slides[0].x, 300.0f) << "the selected row takes the new x";
  EXPECT_EQ(menu.slides[1].x, 0.0f) << "its neighbour waits out its delay";
  menu.followMode = 2;
  menu.Update(0.0f);
  EXPECT_EQ(menu.slides[2].x, 300.0f);
}

TEST_F(MenuTest, RenderQueuesThreeQuadsARow) {
  ListMenuElement menu;
  Load(menu, R"({y = 0, height = 100, width = 200, end_size = 20, row_spacing = 20,
                 colour = "255 255 255 255", selected_colour = "255 0 0 255",
                 menu_end_l = {u = 0}, menu_double_line = {u = 0}, menu_end_r = {u = 0},
                 )" +
                 Items(2) + "}");
  DrawList().BeginFrame();
  menu.Render();
  // Two rows of left end, line and right end make six quads. The check is a lower bound, so
  // further quads are allowed.
  EXPECT_GE(DrawList().count, 6u);
  EXPECT_EQ(DrawList().quads[0].vertices[0].colour, 0xFFFF0000u) << "the selected row";
}

TEST_F(MenuTest, SpinnerLoadsStepsAndPlacesItsBar) {
  SpinnerElement spinner;
  Load(spinner, R"({x = 320, y = 304, width = 480, height = 32, justify = 1, end_size = 50,
                    colour = "1 2 3 4", text_info = {font = 0, height = 20, text = 1},
                    menu_end_l = {u = 0}, menu_double_line = {u = 0}, menu_end_r = {u = 0},
                    )" +
                    Items(3) + "}");
  // With justify 1 the position is the centre: 320 - 240 = 80 and 304 - 16 = 288. Each end is half
  // of end_size wide, so the line starts at 80 + 25 = 105 and the right end spans 535 to 560.
  EXPECT_EQ(spinner.leftEndQuad.vertices[0].x, 80.0f);
  EXPECT_EQ(spinner.leftEndQuad.vertices[0].y, 288.0f);
  EXPECT_EQ(spinner.lineQuad.vertices[0].x, 105.0f);
  EXPECT_EQ(spinner.rightEndQuad.vertices[0].x, 535.0f);
  EXPECT_EQ(spinner.rightEndQuad.vertices[1].x, 560.0f);
  EXPECT_EQ(spinner.selected, 1);
  EXPECT_EQ(spinner.leftEndQuad.vertices[0].colour, spinner.cornerColours[0])
      << "without selected_colour the bar takes the element's colours";

  // Stepping left at the first item stays at 0. Of the three steps right, the third finds the last
  // item already selected.
  spinner.HandleMessage(Message("BUTTON_LEFT"));
  EXPECT_EQ(spinner.selection, 0);
  spinner.HandleMessage(Message("BUTTON_RIGHT"));
  spinner.HandleMessage(Message("BUTTON_RIGHT"));
  spinner.HandleMessage(Message("BUTTON_RIGHT"));
  EXPECT_EQ(spinner.selection, 2) << "no wrap at the last item";
  spinner.SetSelected(false);
  spinner.HandleMessage(Message("BUTTON_LEFT"));
  EXPECT_EQ(spinner.selection, 2) << "an unselected spinner ignores messages";

  SpinnerElement bare;
  Load(bare, "{text_info = 5}");
  EXPECT_EQ(bare.textHeight, 0.0f) << "a text_info that is no table keeps the defaults";
  EXPECT_EQ(bare.MeasureSelectedText(), 0.0f);
}

// A spinner that names a player steps only for that player's pad; one without a player steps for
// any pad.
TEST_F(MenuTest, ASpinnerOfOnePlayerStepsOnlyForItsPad) {
  // The outer braces are left off so that a player entry can be put in front for one spinner and
  // omitted for the other.
  const std::string table = R"(width = 480, height = 32, end_size = 50,
                    text_info = {font = 0, height = 20, text = 1},
                    menu_end_l = {u = 0}, menu_double_line = {u = 0}, menu_end_r = {u = 0},
                    )" + Items(3);
  SpinnerElement second;
  Load(second, "{player = 1, " + table + "}");
  EXPECT_EQ(second.player, 1);
  second.HandleMessage(Message("BUTTON_RIGHT", 0.0f));
  EXPECT_EQ(second.selection, 0) << "player one's pad";
  second.HandleMessage(Message("BUTTON_RIGHT", 1.0f));
  EXPECT_EQ(second.selection, 1);
  second.HandleMessage(Message("BUTTON_LEFT", 3.0f));
  EXPECT_EQ(second.selection, 1) << "a pad of no player";
  second.HandleMessage(Message("BUTTON_LEFT", 1.0f));
  EXPECT_EQ(second.selection, 0);

  SpinnerElement anyone;
  Load(anyone, "{" + table + "}");
  EXPECT_EQ(anyone.player, -1);
  anyone.HandleMessage(Message("BUTTON_RIGHT", 0.0f));
  anyone.HandleMessage(Message("BUTTON_RIGHT", 1.0f));
  EXPECT_EQ(anyone.selection, 2);
}

// The bar takes the selected colours while the spinner is selected and its own colours otherwise.
TEST_F(MenuTest, ASpinnersBarShowsWhetherItIsSelected) {
  SpinnerElement spinner;
  Load(spinner, R"({width = 480, height = 32, end_size = 50, colour = "10 20 30 255",
                    selected_colour = "200 100 50 255", text_info = {font = 0, height = 20},
                    menu_end_l = {u = 0}, menu_double_line = {u = 0}, menu_end_r = {u = 0},
                    )" +
                    Items(2) + "}");
  // Both colour sets have to differ, or the comparisons below could not tell a selected bar from a
  // plain one.
  ASSERT_NE(spinner.selectedColours[0], spinner.cornerColours[0]);
  // Collects the twelve vertex colours of the bar, quad by quad. The expected list repeats the
  // four corner colours once per quad in the same order, so a single vertex left with the old
  // colour is noticed.
  const auto barColours = [&spinner] {
    std::vector<uint32_t> colours;
    for (const UIQuad* quad : {&spinner.leftEndQuad, &spinner.lineQuad, &spinner.rightEndQuad}) {
      for (const UIVertex& vertex : quad->vertices) colours.push_back(vertex.colour);
    }
    return colours;
  };
  const auto threeTimes = [](const std::array<uint32_t, 4>& corners) {
    std::vector<uint32_t> colours;
    for (int quad = 0; quad < 3; ++quad)
      colours.insert(colours.end(), corners.begin(), corners.end());
    return colours;
  };
  const std::vector<uint32_t> selected = threeTimes(spinner.selectedColours);
  const std::vector<uint32_t> plain = threeTimes(spinner.cornerColours);
  EXPECT_EQ(barColours(), selected) << "a loaded spinner is selected";
  // SetSelected recolours the quads itself; neither Update nor Render runs before they are read.
  spinner.SetSelected(false);
  EXPECT_EQ(spinner.selected, 0);
  EXPECT_EQ(barColours(), plain);
  spinner.SetSelected(true);
  EXPECT_EQ(barColours(), selected);
}

}  // namespace
}  // namespace game
