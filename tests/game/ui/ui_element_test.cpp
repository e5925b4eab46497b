/*
 * Checks that UI elements take their fields from Lua tables, change them through timed effects,
 * live in separate layers and turn into quads. A table goes from text through a Lua state into an
 * element; effects then write over the loaded fields according to timer, trigger and phase; Render
 * rebuilds the parts marked dirty and queues the result in the draw list. The draw list, session,
 * frame time and popup switch are shared by the whole process, so tests that change them begin a
 * new frame or put the old value back.
 */
#include "game/ui/ui_element.h"

#include <gtest/gtest.h>

#include <cmath>
#include <lua.hpp>

#include "game/flow/session_settings.h"
#include "game/foundation/colour_string.h"
#include "game/module_data.h"
#include "game/script/script_message.h"
#include "game/script/ui_frame.h"
#include "game/script/ui_system.h"
#include "game/ui/image_element.h"
#include "game/ui/panel_element.h"
#include "game/ui/text_element.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_element_manager.h"
#include "game/ui/ui_menu.h"
#include "tests/game/ui/ui_test_support.h"

namespace game {
namespace {

// GoogleTest makes a new fixture object for each test, so the Lua state starts empty every time
// and no table from one test reaches another.
class UIElementTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }

  // An element loaded from a table expression, as Buttons.AddButton loads it.
  void Load(UIElement& element, const std::string& table) {
    // Evaluates the expression and leaves its value on the stack. The stack is empty before this,
    // so the table sits at index 1, which is what the pop below counts on.
    lua_.Push(table);
    // The 1 is the element type, not a stack index; it comes back as typeId in
    // CommonPropertiesFromTheTable.
    element.LoadCommonProperties(lua_.get(), 1);
    EXPECT_EQ(lua_gettop(lua_.get()), 1) << "the loader leaves the stack as it was";
    lua_pop(lua_.get(), 1);
  }

  testing::LuaState lua_;
};

TEST_F(UIElementTest, ConstructionDefaults) {
  UIElement element;
  // All dirty bits start set, so the first Render builds geometry, colour and texture without
  // being asked. The image and panel tests depend on this.
  EXPECT_EQ(element.dirty, 0xFF);
  EXPECT_EQ(element.visible, 1);
  EXPECT_EQ(element.selected, 1);
  EXPECT_EQ(element.effectMatrix, Matrix::Identity());
  EXPECT_EQ(element.postMatrix, Matrix::Identity());
  EXPECT_EQ(element.cornerColours, (std::array<uint32_t, 4>{}));
  EXPECT_EQ(element.textureRegions[0].enabled, 0);
}

TEST_F(UIElementTest, ColourStringsOfBothParsers) {
  struct Case {
    const char* text;
    uint32_t element;      // red green blue alpha -> 0xAARRGGBB
    uint32_t renderState;  // a b c d -> b:c:d:a
  };
  // Worked example for the first row: 255 128 0 64 is FF 80 00 40 in hex. The element parser moves
  // the fourth number to the top byte, giving 40 FF 80 00; the render state parser moves the first
  // number to the bottom, giving 80 00 40 FF. Missing numbers count as 0, leading blanks and tabs
  // are skipped, and text after the fourth number is ignored.
  const Case cases[] = {
      {"255 128 0 64", 0x40FF8000u, 0x800040FFu},
      {"255 255 255 255", 0xFFFFFFFFu, 0xFFFFFFFFu},
      {"255 0", 0x00FF0000u, 0x000000FFu},
      {"256 511 -1 300", 0x2C00FFFFu, 0xFFFF2C00u},  // each number's low byte
      {"  7\t8 9 10 junk", 0x0A070809u, 0x08090A07u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from a non-zero pattern so that "255 0" proves the missing channels are written as 0
    // and not merely left alone.
    uint32_t element = 0x12345678u;
    ParseColourString(element, c.text);
    EXPECT_EQ(element, c.element);
    uint32_t state = 0x12345678u;
    ParseRenderStateColour(state, c.text);
    EXPECT_EQ(state, c.renderState);
  }
  // An empty string differs from a short one: nothing is written at all, and the old colour stays.
  // The same holds for the four corners below.
  uint32_t untouched = 0x12345678u;
  ParseColourString(untouched, "");
  EXPECT_EQ(untouched, 0x12345678u);
  std::array<uint32_t, 4> corners = {1, 2, 3, 4};
  ParseQuadColours(corners, "");
  EXPECT_EQ(corners, (std::array<uint32_t, 4>{1, 2, 3, 4}));
}

TEST_F(UIElementTest, CommonPropertiesFromTheTable) {
  UIElement element;
  // z is a string that is not a number and must load as 0. Both texture keys are present on
  // purpose, to fix which of them is used.
  Load(element, R"({x = 320, y = 240, z = "far", width = 100, height = 50, justify = 8,
                    colour = "255 128 0 64",
                    texture = {tex = 3, u = 0.25, v = 0.5, u_size = 0.5, v_size = 0.25},
                    textures = {{tex = 9}, {tex = 10}},
                    render_state = {shader = 1, blend_mode = 2, first_colour = "255 128 0 64"}})");
  EXPECT_EQ(element.typeId, 1u);
  EXPECT_EQ(element.position, (Vector3{320.0f, 240.0f, 0.0f}));
  EXPECT_EQ(element.homePosition, element.position);
  EXPECT_EQ(element.size, (Vector3{100.0f, 50.0f, 0.0f}));
  // A single colour string fills all four corners, in the element order of alpha, red, green,
  // blue.
  EXPECT_EQ(element.cornerColours,
            (std::array<uint32_t, 4>{0x40FF8000u, 0x40FF8000u, 0x40FF8000u, 0x40FF8000u}));
  // `texture` wins over `textures`.
  EXPECT_EQ(element.textureRegions[0].texture, 3);
  // Corner 2 is the one opposite the origin: u is 0.25 + 0.5 and v is 0.5 + 0.25, so both come to
  // 0.75.
  EXPECT_EQ(element.textureRegions[0].corners[2], (std::array<float, 2>{0.75f, 0.75f}));
  EXPECT_EQ(element.textureRegions[1].enabled, 0);
  // The shader number starts at bit 2 and the blend mode at bit 5: 1 << 2 is 4, 2 << 5 is 64,
  // together 0x44.
  EXPECT_EQ(element.renderState.flags, 1u << 2 | 2u << 5);
  // The same text as the element's colour gives another value here, because render state colours
  // go through the other parser's byte order.
  EXPECT_EQ(element.renderState.colours[0], 0x800040FFu);

  UIElement many;
  Load(many, "{textures = {{tex = 4}, {tex = 5}, {tex = 6}}}");
  EXPECT_EQ(many.textureRegions[0].texture, 4);
  EXPECT_EQ(many.textureRegions[1].texture, 5);

  UIElement cleared;
  // Stale flags must not survive a load: a table without render_state sets them back to 0.
  cleared.renderState.flags = 0xFF;
  Load(cleared, "{}");
  EXPECT_EQ(cleared.renderState.flags, 0);
  EXPECT_EQ(cleared.cornerColours[0], 0u);
}

TEST_F(UIElementTest, AnchorsPlaceTheElementRectangle) {
  struct Case {
    int32_t justify;
    Vector3 fraction;
  };
  // The values count along a 3 x 3 grid, row by row. 5 is column 2 of row 1, hence the fractions 1
  // and 0.5; 8 is the last cell, hence 1 and 1. Values outside the grid, such as 12 and -1, fall
  // back to the top-left corner.
  const Case cases[] = {{0, {0, 0, 0}},  {4, {0.5f, 0.5f, 0}}, {8, {1, 1, 0}},
                        {12, {0, 0, 0}}, {-1, {0, 0, 0}},      {5, {1, 0.5f, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.justify);
    EXPECT_EQ(GetAnchorOffset(c.justify), c.fraction);
  }
  // justify 8 with a 100 x 50 element at (320, 240): the top-left corner is at (220, 190).
  const Vector3& a = GetAnchorOffset(8);
  EXPECT_EQ(320.0f - a.x * 100.0f, 220.0f);
  EXPECT_EQ(240.0f - a.y * 50.0f, 190.0f);
  // Two calls with the same value return the same object, not equal copies, so a caller may keep
  // the reference as `a` does above.
  EXPECT_EQ(&GetAnchorOffset(4), &GetAnchorOffset(4));
}

class EffectTest : public UIElementTest {
 protected:
  // One element with the given effects; its one timer set to `t`.
  void Apply(UIElement& element, const std::string& effects, float t, uint32_t phase) {
    Load(element, "{effects = {" + effects + "}}");
    // Has to follow Load: a table with effects but no timers makes the loader add timer 0, and a
    // value set earlier would be lost with it.
    element.timers[0].value = t;
    element.ApplyEffects(phase);
  }
};

TEST_F(EffectTest, KindsTriggersAndPhases) {
  struct Case {
    const char* what;
    const char* effect;
    float t;
    uint32_t phase;
    uint32_t alpha;  // of corner 0
  };
  const float ceiling = md::Data().kEffectAlphaCeiling;
  // Expected results of 0x12 mean that the effect wrote nothing and the starting alpha is still
  // there. The half-way fade computes 255 - 255 x 0.5 = 127.5 and drops the fraction, giving 127.
  // With no duration the effect goes straight to its end value once the timer reaches start, so
  // 0.1 already yields 100.
  const Case cases[] = {
      {"fade out half-way",
       "{type = 3, trigger = 2, from = 255, to = 0, start = 0, duration = 0.5}", 0.25f, kPhaseOut,
       127},
      {"wrong phase writes nothing", "{type = 3, trigger = 2, from = 255, to = 0}", 0.25f, kPhaseIn,
       0x12},
      {"not started", "{type = 3, trigger = 3, from = 200, to = 0, start = 1}", 0.5f, kPhaseIn,
       0x12},
      {"no duration jumps to the end", "{type = 3, trigger = 3, from = 200, to = 100, start = 0.1}",
       0.1f, kPhaseIn, 100},
      {"the ceiling", "{type = 3, trigger = 3, from = 400, to = 400}", 0.0f, kPhaseIn,
       static_cast<uint32_t>(ceiling)},
      {"below zero", "{type = 3, trigger = 3, from = -5, to = -5}", 0.0f, kPhaseIn, 0},
      {"trigger outside the table", "{type = 3, trigger = 10, from = 9, to = 9}", 0.0f, kPhaseIn,
       0x12},
      {"timer the element lacks", "{type = 3, trigger = 3, from = 9, to = 9, timer = 1}", 0.0f,
       kPhaseIn, 0x12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UIElement element;
    // The tables in this test have no colour key, and loading then keeps these corners. That makes
    // the top byte, 0x12, the mark of an untouched element.
    element.cornerColours.fill(0x12345678u);
    Apply(element, c.effect, c.t, c.phase);
    EXPECT_EQ(element.cornerColours[0] >> 24, c.alpha);
  }
}

TEST_F(EffectTest, DefaultTimerAndLimits) {
  UIElement element;
  // Seven effects against a limit of six. The empty timers list supplies no timer, so the first
  // effect must bring a default one for the effects to run on.
  Load(element,
       "{effects = {{type = 0}, {type = 0}, {type = 0}, {type = 0}, {type = 0}, "
       "{type = 0}, {type = 0}}, timers = {}}");
  EXPECT_EQ(element.effectCount, 6);  // the seventh is ignored
  ASSERT_EQ(element.timerCount, 1);
  EXPECT_EQ(element.timers[0].length, md::Data().kDefaultEffectLength);
  EXPECT_EQ(element.timers[0].mode, 2u);
  EXPECT_EQ(element.timers[0].forward, 1);

  UIElement timed;
  // The bare 5 is passed over without using up a slot, so the lengths kept are 1, 2, 3 and 4, and
  // the table of length 5 finds no room.
  Load(timed,
       "{timers = {{length = 1}, 5, {length = 2}, {length = 3}, {length = 4}, {length = 5}},"
       " effects = {{type = 0}}}");
  EXPECT_EQ(timed.timerCount, 4);  // a fifth table is ignored; non-tables are skipped
  EXPECT_EQ(timed.timers[3].length, 4.0f);
  // Load has popped its table, so the stack is empty here; the call has to cope with that and add
  // nothing.
  element.AddEffectFromTable(lua_.get());  // not a table on top: nothing
  EXPECT_EQ(element.effectCount, 6);
}

TEST_F(EffectTest, RotationsComposeAfreshEachFrame) {
  UIElement element;
  // from_z equals to_z, so the angle is 90 degrees whatever the timer says and the result depends
  // on composition alone.
  const std::string quarter = "{type = 5, trigger = 3, from_z = 90, to_z = 90}";
  Apply(element, quarter + ", " + quarter, 0.0f, kPhaseIn);
  const Matrix once = element.effectMatrix;
  // A second pass with nothing changed. If the matrices carried over from the first pass, four
  // quarter turns would add up to a full turn and the comparison would fail.
  element.ApplyEffects(kPhaseIn);
  EXPECT_EQ(element.effectMatrix, once) << "the matrices restart from identity every frame";
  // Two quarter turns make a half turn.
  EXPECT_NEAR(once.m[0][0], -1.0f, 1e-5f);
  EXPECT_NEAR(once.m[1][1], -1.0f, 1e-5f);
  EXPECT_EQ(element.dirty & kDirtyGeometry, kDirtyGeometry);
}

TEST_F(EffectTest, ColourMoveAndTextureKinds) {
  // All three effects run from 0 for one second and the timer stands at 0.5, so each is exactly
  // half-way. They write different fields and can be checked from one pass.
  UIElement element;
  Apply(element,
        R"({type = 2, trigger = 3, from = "255 0 0 255", to = "0 0 255 0", duration = 1},
           {type = 0, trigger = 3, from_x = 10, to_x = 20, from_y = 4, to_y = 4, duration = 1},
           {type = 7, trigger = 3, from_x = 0, to_x = 1, from_y = 1, to_y = 0, duration = 1})",
        0.5f, kPhaseActive);
  // Each channel from - trunc((from - to) x f): alpha and red 255 - 127, blue 0 + 127.
  EXPECT_EQ(element.cornerColours[3], 0x8080007Fu) << std::hex << element.cornerColours[3];
  // x is half-way from 10 to 20; y has equal ends and stays at 4.
  EXPECT_EQ(element.position, (Vector3{15.0f, 4.0f, 0.0f}));
  EXPECT_EQ(element.textureRegions[0].corners[0], (std::array<float, 2>{0.5f, 0.5f}));
}

TEST_F(EffectTest, MeterTriggers) {
  SessionSettings& session = Session();
  PlayerState& p1 = GetPlayerState(session, 0);
  // The session outlives this test, so the player is copied here and put back at the end. The
  // checks in between are EXPECT, which do not return early, so the last line is reached even when
  // one fails.
  const PlayerState saved = p1;
  ElementEffect effect{};
  p1.meter = 1.0f;
  p1.meterFrozen = 0;
  effect.trigger = 4;
  EXPECT_TRUE(EffectTriggerMet(effect, kPhaseIn));
  effect.trigger = 6;
  EXPECT_FALSE(EffectTriggerMet(effect, kPhaseIn));
  // The meter still holds 1.0 here. Setting only the flag flips both answers: trigger 6 is now met
  // and trigger 4, met a moment ago, no longer is.
  p1.meterFrozen = 1;
  EXPECT_TRUE(EffectTriggerMet(effect, kPhaseIn)) << "the frozen meter is the flag byte";
  effect.trigger = 4;
  EXPECT_FALSE(EffectTriggerMet(effect, kPhaseIn)) << "a frozen meter never counts as full";
  p1 = saved;
}

class ManagerTest : public UIElementTest {
 protected:
  // The registry takes its names from the module data, which the fixture loads first.
  void SetUp() override {
    UIElementTest::SetUp();
    InitElementTypeRegistry(manager_);
  }
  void TearDown() override {
    // The popup switch is not part of manager_, so it would stay on for the next test if it were
    // not turned off here.
    SetPopupLayerActive(false);
    manager_.screenLayer.Reset();
    manager_.popupLayer.Reset();
  }
  UIElementManager manager_;
};

TEST_F(ManagerTest, LayersAreIsolatedAndIdsRestart) {
  UIElement* a = manager_.CreateElement(1);
  UIElement* b = manager_.CreateElement(1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->id, 0u);
  EXPECT_EQ(b->id, 1u);
  // New elements go to whichever layer is active, and lookups search that layer only. This switch
  // therefore changes the meaning of id 0 and id 1.
  SetPopupLayerActive(true);
  UIElement* popup = manager_.CreateElement(6);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->id, 0u) << "each layer counts its own ids";
  EXPECT_EQ(manager_.FindElement(1), nullptr) << "screen elements are not found from the popup";
  EXPECT_EQ(manager_.FindElement(0), popup);
  // Clearing the popup layer also switches it off, so the lookup of id 1 reaches the screen layer
  // again and finds the same element as before.
  manager_.ClearPopupLayer();
  EXPECT_FALSE(PopupLayerActive());
  EXPECT_EQ(manager_.FindElement(1), b);
  // Empties the layer and restarts its counter; the pointers a and b must not be used after this.
  manager_.screenLayer.Reset();
  EXPECT_EQ(manager_.CreateElement(1)->id, 0u);
  // The type numbers run from 0 to 12, so 13 is the first bad one. A refused type appends nothing,
  // which the size of 1 at the end confirms.
  EXPECT_EQ(manager_.CreateElement(13), nullptr);
  EXPECT_EQ(manager_.CreateElement(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(manager_.screenLayer.elements.size(), 1u);
}

TEST_F(ManagerTest, InvisibleElementsAreFrozenButCleared) {
  // Overrides the three hooks the list calls, so the counters tell which calls got through to an
  // element.
  struct Counting : UIElement {
    int updates = 0, messages = 0, clears = 0;
    void Update(float) override { ++updates; }
    void HandleMessage(const ScriptMessage&) override { ++messages; }
    void OnScreenClear() override { ++clears; }
  };
  ElementList list;
  auto* shown = new Counting;
  auto* hidden = new Counting;
  hidden->visible = 0;
  list.Append(shown);
  list.Append(hidden);
  // The timer starts at 0.5 and the frame lasts 0.25, so a timer that ran while its element was
  // hidden would no longer read 0.5.
  hidden->timers[0] = ElementTimer{0.5f, 0.0f, 0.0f, 1, 1, 0};
  hidden->timerCount = 1;
  FrameTime().dt = 0.25f;
  list.Update(kPhaseActive);
  list.DispatchMessage(ScriptMessage{});
  list.Clear();
  EXPECT_EQ(shown->updates, 1);
  EXPECT_EQ(hidden->updates, 0);
  EXPECT_EQ(hidden->messages, 0);
  EXPECT_EQ(hidden->timers[0].value, 0.5f);
  EXPECT_EQ(hidden->clears, 1);
  EXPECT_EQ(list.elements.size(), 2u) << "Clear leaves the elements in place";
  // Frame time is shared by the process; zero keeps later tests from inheriting a moving clock.
  FrameTime().dt = 0.0f;
}

TEST_F(ManagerTest, EnumsForTheScripts) {
  // The script side owns the UIEnums table and registration only fills it, so it has to exist
  // first.
  lua_.Run("UIEnums = {}");
  RegisterElementEnums(manager_, lua_.get());
  lua_.Push("UIEnums.ButtonTypes.TEXT");
  EXPECT_EQ(lua_tointeger(lua_.get(), -1), 1);
  lua_.Push("UIEnums.ButtonTypes.VARIABLE_SPINNER");
  EXPECT_EQ(lua_tointeger(lua_.get(), -1), 6);
  // The keys are names, which Lua's length operator does not count, so the members are counted
  // with pairs.
  lua_.Run("n = 0 for _ in pairs(UIEnums.ButtonTypes) do n = n + 1 end");
  lua_.Push("n");
  EXPECT_EQ(lua_tointeger(lua_.get(), -1), 13);
  lua_.Push("UIEnums.Justify.JUSTIFY_RIGHT");
  EXPECT_EQ(lua_tointeger(lua_.get(), -1), 2);
  // This 8 is the justify value whose anchor fractions are 1 and 1, so the scripts' name and
  // GetAnchorOffset agree.
  lua_.Push("UIEnums.Justify.BOTTOM_RIGHT");
  EXPECT_EQ(lua_tointeger(lua_.get(), -1), 8);
  const auto& groups = md::Data().kUIEnumGroupNames;
  struct Group {
    size_t name;
    int members;
  };
  // The first number is an index into kUIEnumGroupNames and the second is how many members that
  // group must have.
  for (const Group g : {Group{2, 9}, {3, 3}, {4, 3}, {5, 8}, {6, 12}, {7, 3}, {8, 4}}) {
    lua_.Run("n = 0 for _ in pairs(UIEnums." + groups[g.name] + ") do n = n + 1 end");
    lua_.Push("n");
    EXPECT_EQ(lua_tointeger(lua_.get(), -1), g.members) << groups[g.name];
  }
  lua_settop(lua_.get(), 0);
  // UIEnums is now a number and not a table. Registration must neither raise an error nor leave
  // anything on the stack.
  lua_.Run("UIEnums = 5");
  RegisterElementEnums(manager_, lua_.get());
  EXPECT_EQ(lua_gettop(lua_.get()), 0);
}

TEST_F(ManagerTest, MenuSlotsWithoutItems) {
  // Type 2 creates a UIMenu, which is what makes the downcast valid. No table is loaded, so it has
  // no items and the selection queries must answer without one.
  auto* menu = static_cast<UIMenu*>(manager_.CreateElement(2));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->GetSelectedItemValue(), 0);
  EXPECT_FALSE(menu->IsSelectedItemEnabled());
}

}  // namespace
}  // namespace game

namespace game {
namespace {

TEST(ImageElementTest, BuildsItsQuadAndRebuildsOnlyWhatIsDirty) {
  md::LoadSynthetic();
  ImageElement image;
  // Justify 4 puts the centre at the position: the left edge is 320 - 50 = 270, the top 240 - 25 =
  // 215, and the far corner lies 100 and 50 further on.
  image.justify = 4;
  image.size = {100.0f, 50.0f, 0.0f};
  image.position = {320.0f, 240.0f, 0.0f};
  image.cornerColours = {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u};
  image.textureRegions[0].enabled = 1;
  image.textureRegions[0].texture = 5;
  image.textureRegions[0].corners = {{{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.25f}, {0.0f, 0.25f}}};
  // Starts the list from quad 0 again, so the count and index below refer to this image and not to
  // earlier tests.
  DrawList().BeginFrame();
  image.Render();
  ASSERT_EQ(DrawList().count, 1u);
  const UIQuad& q = DrawList().quads[0];
  EXPECT_FLOAT_EQ(q.vertices[0].x, 270.0f);
  EXPECT_FLOAT_EQ(q.vertices[0].y, 215.0f);
  EXPECT_FLOAT_EQ(q.vertices[2].x, 370.0f);
  EXPECT_FLOAT_EQ(q.vertices[2].y, 265.0f);
  EXPECT_EQ(q.vertices[3].colour, 0xFF000004u);
  EXPECT_EQ(q.vertices[2].u0, 0.5f);
  EXPECT_EQ(q.texture0, 5);
  EXPECT_EQ(q.texture1, 0) << "a disabled region leaves its stage's texture";
  EXPECT_EQ(image.dirty, 0);

  // A colour change alone: positions and coordinates stay as built.
  image.position = {0.0f, 0.0f, 0.0f};
  image.cornerColours = {0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu, 0x80FFFFFFu};
  image.textureRegions[0].corners[2] = {1.0f, 1.0f};
  // Position, colours and coordinates have all changed, but only colour is marked. A full rebuild
  // would move the left edge from 270 to -50 and the coordinate from 0.5 to 1.
  image.dirty = kDirtyColour;
  DrawList().BeginFrame();
  image.Render();
  const UIQuad& again = DrawList().quads[0];
  EXPECT_EQ(again.vertices[0].colour, 0x80FFFFFFu);
  EXPECT_FLOAT_EQ(again.vertices[0].x, 270.0f);
  EXPECT_EQ(again.vertices[2].u0, 0.5f);
}

TEST(ImageElementTest, CornerAlpha) {
  md::LoadSynthetic();
  // A last argument other than 0 multiplies the alpha already there. 0xC8 is 200, so doubling
  // gives 400, held at 255, while 0x10 doubles to 0x20. The plain 300 of the first call is 0x12C
  // and is cut to 0x2C, not held at the ceiling.
  std::array<uint32_t, 4> colours = {0xC8112233u, 0xC8112233u, 0x10112233u, 0x00112233u};
  SetCornerAlpha(colours, 300.0f, 0.0f);
  EXPECT_EQ(colours[0], 0x2C112233u) << "300 keeps its low byte";
  colours = {0xC8112233u, 0x10112233u, 0xC8112233u, 0xC8112233u};
  SetCornerAlpha(colours, 0.0f, 2.0f);
  EXPECT_EQ(colours[0], 0xFF112233u) << "held at the ceiling";
  EXPECT_EQ(colours[1], 0x20112233u);
  SetCornerAlpha(colours, 0.0f, -1.0f);
  EXPECT_EQ(colours[0], 0x00112233u) << "held at 0";
}

}  // namespace
}  // namespace game

namespace game {
namespace {

TEST(PanelElementTest, NineSlicesTileTheRegion) {
  md::LoadSynthetic();
  testing::LuaState lua;
  lua.Push("{edge_width = 16, edge_height = 16, edge_u = 0.25, edge_v = 0.25}");
  PanelElement panel;
  panel.LoadFromTable(lua.get());
  EXPECT_EQ(panel.cornerU, 0.25f);
  // With 16-unit corners the middle column runs from 16 to 200 - 16 = 184 and the middle row from
  // 16 to 100 - 16 = 84. The texture is cut likewise at 0.25 and 0.75.
  panel.size = {200.0f, 100.0f, 0.0f};
  panel.textureRegions[0].enabled = 1;
  panel.textureRegions[0].texture = 4;
  panel.textureRegions[0].corners = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
  panel.cornerColours = {1u, 2u, 3u, 4u};
  DrawList().BeginFrame();
  panel.Render();
  ASSERT_EQ(DrawList().count, 9u);
  // Taken once and used for the later frames too: after BeginFrame the nine slices are written
  // from quad 0 again, so q shows the latest Render.
  const UIQuad* q = DrawList().quads.get();
  const UIQuad& top = q[5];
  EXPECT_FLOAT_EQ(top.vertices[0].x, 16.0f);
  EXPECT_FLOAT_EQ(top.vertices[2].x, 184.0f);
  EXPECT_FLOAT_EQ(top.vertices[0].u0, 0.25f);
  EXPECT_FLOAT_EQ(top.vertices[2].u0, 0.75f);
  const UIQuad& right = q[8];
  EXPECT_FLOAT_EQ(right.vertices[0].y, 16.0f);
  EXPECT_FLOAT_EQ(right.vertices[2].y, 84.0f);
  EXPECT_FLOAT_EQ(right.vertices[0].v0, 0.25f);
  EXPECT_FLOAT_EQ(right.vertices[2].v0, 0.75f);
  EXPECT_FLOAT_EQ(q[7].vertices[0].v0, 0.75f);
  EXPECT_FLOAT_EQ(q[7].vertices[2].v0, 1.0f);
  EXPECT_EQ(q[4].vertices[3].colour, 4u) << "each slice repeats the corner colours";
  EXPECT_EQ(q[0].texture0, 4);

  // A panel narrower than its corners: they shrink to half of it and the middle closes.
  panel.size = {20.0f, 100.0f, 0.0f};
  panel.textureRegions[0].corners = {{{0.0f, 0.5f}, {1.0f, 0.5f}, {1.0f, 1.0f}, {0.0f, 1.0f}}};
  // The region now covers v from 0.5 to 1, so a corner of 0.1 gives bands of 0.5 to 0.6, 0.6 to
  // 0.9 and 0.9 to 1. Slices 2, 3 and 7 form the bottom row, and 4, 6 and 8 the middle one; the
  // order is not row by row.
  panel.cornerV = 0.1f;
  panel.dirty = kDirtyGeometry;
  DrawList().BeginFrame();
  panel.Render();
  EXPECT_FLOAT_EQ(q[0].vertices[2].x, 10.0f);
  EXPECT_FLOAT_EQ(q[4].vertices[2].x - q[4].vertices[0].x, 0.0f);
  for (const int slice : {2, 3, 7}) {
    EXPECT_FLOAT_EQ(q[slice].vertices[0].v0, 0.9f) << slice;
    EXPECT_FLOAT_EQ(q[slice].vertices[2].v0, 1.0f) << slice;
  }
  for (const int slice : {4, 6, 8}) {
    EXPECT_FLOAT_EQ(q[slice].vertices[0].v0, 0.6f) << slice;
    EXPECT_FLOAT_EQ(q[slice].vertices[2].v0, 0.9f) << slice;
  }

  // The texture alone: indexes and render state change, coordinates wait for the geometry.
  panel.textureRegions[0].texture = 7;
  panel.textureRegions[0].corners = {{{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}}};
  panel.renderState.flags = 0x20;
  // The region's lower edge is now 0.5, yet v is still expected to be 1: a texture change alone
  // does not recompute coordinates.
  panel.dirty = kDirtyTexture;
  DrawList().BeginFrame();
  panel.Render();
  EXPECT_EQ(q[4].texture0, 7);
  EXPECT_EQ(q[4].renderState.flags, 0x20);
  EXPECT_FLOAT_EQ(q[7].vertices[2].v0, 1.0f);
}

}  // namespace
}  // namespace game
