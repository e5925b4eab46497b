// The Buttons, Game, Misc libraries and the game's script constants, driven from Lua.
#include <gtest/gtest.h>

#include <string>

#include "game/audio/music_stream.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "game/script/game_constants.h"
#include "game/script/popup_layer.h"
#include "game/ui/display_text.h"
#include "game/ui/list_menu_element.h"
#include "game/ui/text_element.h"
#include "game/ui/ui_element_manager.h"
#include "tests/game/script/script_fixture.h"

namespace game {
namespace {

class LibraryTest : public testing::ScriptTest {
 protected:
  // Both layers are emptied before the two elements are built, because ids count up from 0 in a
  // layer and the tests rely on text being 0 and menu being 1.
  void SetUp() override {
    ScriptTest::SetUp();
    ElementManager().screenLayer.Reset();
    ElementManager().popupLayer.Reset();
    Start({});
    // A text element (id 0) and a list menu of values 5, 7, 7 (id 1).
    Run("text = Buttons.AddButton({ type = 1, text = 3 })"
        "menu = Buttons.AddButton({ type = 2, items = { { text = 1, value = 5 },"
        " { text = 2, value = 7 }, { text = 3, value = 7 } } })");
  }
  // The element manager is shared between tests, so both layers are emptied again to leave no
  // elements behind.
  void TearDown() override {
    ElementManager().screenLayer.Reset();
    ElementManager().popupLayer.Reset();
  }
  // The lookup result is cast and dereferenced without a check, so the id must belong to an
  // existing text element.
  TextElement& TextAt(uint32_t id) {
    return *static_cast<TextElement*>(ElementManager().FindElement(id));
  }
  // Has the same precondition as TextAt, for a list menu: an id of another element type would be
  // read as the wrong class.
  ListMenuElement& MenuAt(uint32_t id) {
    return *static_cast<ListMenuElement*>(ElementManager().FindElement(id));
  }
  // Runs `code` ("r = ...") and gives r's Lua type name.
  std::string TypeOf(const std::string& code) {
    // Clearing r first keeps the value of an earlier call from being mistaken for this one's. The
    // new value stays in r, so a test can read it with Global afterwards.
    Run("r = nil " + code + " rt = type(r)");
    return GlobalText("rt");
  }
};

// The order of the rows matters. The fixture used ids 0 and 1, and refused calls give -1 without
// using up an id, so the first row that succeeds gets 2 and the next gets 3. An argument that is
// not a table gives nil instead of -1, and a type written as the string '1' is accepted.
TEST_F(LibraryTest, AddButtonGivesLayerIdsOrRefuses) {
  EXPECT_EQ(Global("text"), 0.0);
  EXPECT_EQ(Global("menu"), 1.0);
  struct Case {
    const char* code;
    const char* type;
    double value;
  } cases[] = {
      {"r = Buttons.AddButton(5)", "nil", 0},
      {"r = Buttons.AddButton({ x = 1 })", "number", -1},
      {"r = Buttons.AddButton({ type = 13 })", "number", -1},
      {"r = Buttons.AddButton({ type = -1 })", "number", -1},
      {"r = Buttons.AddButton({ type = '1' })", "number", 2},
      {"r = Buttons.AddButton({ type = 1 }, 'extra')", "number", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeOf(c.code), c.type) << c.code;
    // A nil result has no number to compare, so the value column counts only for rows that return
    // one.
    if (std::string(c.type) == "number") {
      EXPECT_EQ(Global("r"), c.value) << c.code;
    }
  }
  // A popup's elements count in the popup layer, from 0.
  Popup().active = 1;
  // The screen layer has already handed out ids up to 3, so getting 0 here shows that the active
  // popup has a count of its own.
  Run("r = Buttons.AddButton({ type = 1 })");
  EXPECT_EQ(Global("r"), 0.0);
  Popup().active = 0;
}

TEST_F(LibraryTest, ElementFunctionsCheckArgumentsIdsAndTypes) {
  // Each call must leave the element as it was and give nothing back.
  const char* refused[] = {
      "r = Buttons.SetText(menu, 'x')",  // not a text element
      "r = Buttons.SetText('0', 'x')",   // an id held in a string
      "r = Buttons.SetText(99, 'x')",    // no such element
      "r = Buttons.GetSelection(text)",  // not a menu
      "r = Buttons.GetSelection(nil)",
      "r = Buttons.IsTextEffectDone(menu, 0)",    // not a text element: nil, not false
      "r = Buttons.IsTextEffectDone(text, 0)",    // an empty effect slot
      "r = Buttons.IsTextEffectDone(text, 2)",    // no such slot
      "r = Buttons.SetColour(text, 255)",         // colours are strings only
      "r = Buttons.MeasureTextHeight(1, 0, 24)",  // the wrap width is required
      "r = Buttons.SetSelected(text, 1)",         // a number is not a boolean
      "r = Buttons.SetTextureRegion(text, 2, {})",
  };
  // Taken before the refused calls, to show afterwards that SetColour with the number 255 changed
  // no corner.
  const auto colours = TextAt(0).cornerColours;
  for (const char* code : refused) {
    EXPECT_EQ(TypeOf(code), "nil") << code;
  }
  EXPECT_EQ(TextAt(0).cornerColours, colours);
  EXPECT_EQ(TextAt(0).textRef, 3);
  EXPECT_EQ(TextAt(0).selected, 1);
}

// A text element shows either a numbered text or a literal, and setting one clears the other: a
// literal puts textRef at -1, and a number empties displayKey. A literal keeps at most 47
// characters, so the 48 written here lose their last one.
TEST_F(LibraryTest, TextElementsTakeIdsAndCutLiterals) {
  const std::string long48(48, 'x');
  Run("Buttons.SetText(text, '" + long48 + "')");
  EXPECT_EQ(TextAt(0).textRef, -1);
  EXPECT_EQ(std::string(TextAt(0).displayKey.data()), std::string(47, 'x'));
  Run("Buttons.SetText(text, 12)");
  EXPECT_EQ(TextAt(0).textRef, 12);
  EXPECT_EQ(TextAt(0).displayKey[0], '\0');

  Run("Buttons.SetPosition(text, 10, 20) Buttons.SetSize(text, 30, 40)");
  // The script passes only x and y; z must come out as 0 for the position and for the size.
  EXPECT_EQ(TextAt(0).position.z, 0.0f);
  EXPECT_EQ(TextAt(0).position.x, 10.0f);
  EXPECT_EQ(TextAt(0).size.y, 40.0f);
  EXPECT_EQ(TextAt(0).size.z, 0.0f);
  Run("Buttons.SetVisible(text, false) Buttons.SetColour(text, '255 1 2 3')");
  EXPECT_EQ(TextAt(0).visible, 0);
  // Tests the colour bit by itself, since other changes may have set further bits in the same
  // mask.
  EXPECT_NE(TextAt(0).dirty & kDirtyColour, 0);
}

// Scripts work with item values while the element stores an index. With the values 5, 7, 7,
// selecting 7 stores index 1, and GetSelection turns that back into 7.
TEST_F(LibraryTest, MenusSelectByValue) {
  Run("Buttons.SetSelection(menu, 7) r = Buttons.GetSelection(menu)");
  EXPECT_EQ(Global("r"), 7.0);
  EXPECT_EQ(MenuAt(1).selection, 1) << "the first item carrying the value";
  Run("Buttons.SetSelection(menu, 99)");
  EXPECT_EQ(MenuAt(1).selection, 1) << "an unknown value keeps the selection";
  // The item is addressed by its value, not its index. Index 1 is still selected and carries 7, so
  // the flag read back is the one just written.
  Run("Buttons.SetItemFlag(menu, 7, false) r = Buttons.GetSelectedItemFlag(menu)");
  EXPECT_EQ(GlobalText("r"), "") << "the flag is a boolean";
  // GlobalText gives an empty string for a boolean, so Lua has to turn the flag into text before
  // its value can be compared.
  Run("rt = tostring(r)");
  EXPECT_EQ(GlobalText("rt"), "false");
}

// Here a number held in a string is refused, unlike the type field of AddButton.
TEST_F(LibraryTest, MiscChecksItsArguments) {
  // Filling slot 3 first means the nil for '3' comes from the argument's type and not from an
  // empty slot.
  StringSlots().Set(3, "Song Three");
  EXPECT_EQ(TypeOf("r = Misc.GetStringSlot(200)"), "nil");
  EXPECT_EQ(TypeOf("r = Misc.GetStringSlot(-1)"), "nil") << "a negative slot compares unsigned";
  EXPECT_EQ(TypeOf("r = Misc.GetStringSlot('3')"), "nil");
  Run("r = Misc.GetStringSlot(3)");
  EXPECT_EQ(GlobalText("r"), "Song Three");
  // Only the type is checked, because the answer itself depends on the display.
  Run("r = Misc.IsWidescreen() rt = type(r)");
  EXPECT_EQ(GlobalText("rt"), "boolean");
}

// The Game library over a small catalogue: one group of three songs, ids 0, 1, 3.
class GameLibraryTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    ConstructSongCatalogue();
    auto* group = new SongGroup();
    group->id = 0;
    group->values = {0.25f, 0.5f, 0.0f};
    Catalogue().InsertGroup(group);
    // The ids skip 2 on purpose: the third song sits at position 2 in the group but has id 3, so a
    // mix-up of position and id shows in the results.
    for (int32_t id : {0, 1, 3}) {
      auto* song = new Song();
      song->id = id;
      song->baseName = "Song" + std::to_string(id);
      song->group = group;
      song->triples[2] = {2.5f, 3.5f, 0.0f};
      // The value is wider than 16 bits so that a test can see the upper part being cut off.
      song->viewIds[1][2] = 0x12345;
      Catalogue().InsertSong(song);
      group->AddSong(song);
    }
    ProfileJobState().activePlayer = 0;
    PlayerRecords()[0].save.progressBits = {};
    // Level 2 of song id 3: bit 73, bit 9 of word 2.
    PlayerRecords()[0].save.progressBits[2] = 1u << 9;
  }
  // Takes the group out of the shared catalogue, so that the next test can build its own group
  // with id 0.
  void TearDown() override {
    Catalogue().RemoveGroup(0);
    LibraryTest::TearDown();
  }
};

TEST_F(GameLibraryTest, ListsGroupSongsIntoTheStringSlots) {
  // Starting at slot 126, the first two songs go into 126 and 127 and the third would need 128.
  // The count stops at 2, but the list still describes all three songs.
  Run("list, n = Game.ListGroupSongs(0, 126)");
  EXPECT_EQ(Global("n"), 2.0) << "slot 128 is refused: the songs before it count";
  Run("entries = #list");
  EXPECT_EQ(Global("entries"), 3.0);
  EXPECT_STREQ(StringSlots().Get(127), "Song1");
  // The only progress bit set belongs to id 3, level 2. The third entry looks up position 2
  // instead, finds its bit clear and reports false.
  Run("list, n = Game.ListGroupSongs(0, 0) b = list[3][3] and 1 or 0 a = list[1][1] and 1 or 0");
  EXPECT_EQ(Global("n"), 3.0);
  EXPECT_EQ(Global("b"), 0.0) << "progress bits follow the position in the group";
  EXPECT_EQ(TypeOf("r = Game.ListGroupSongs(1, 0)"), "nil") << "a group past the end";
  // An explicit nil still counts as an argument in Lua's C interface, so the call is refused
  // although nil carries no value.
  EXPECT_EQ(TypeOf("r = Game.GetGroupCount(nil)"), "nil") << "no arguments means none";
  Run("r = Game.GetGroupCount()");
  EXPECT_EQ(Global("r"), 1.0);
}

// The arguments are the group, the song's position in it and the level. Position 2 is song id 3,
// whose level 2 is cleared, so the song's own 2.5 comes back. Position 0 has no progress and gets
// a value derived from the group: 0.75 from the group's 0.25, which makes K equal to 1.
TEST_F(GameLibraryTest, LevelValuesFollowProgress) {
  Run("a, b, c, d = Game.GetSongLevelValues(0, 2, 2)");
  EXPECT_EQ(Global("a"), 2.5) << "song id 3 has level 2 cleared";
  EXPECT_EQ(Global("d"), 0.5);
  Run("a, b = Game.GetSongLevelValues(0, 0, 2)");
  EXPECT_EQ(Global("a"), 0.75) << "K minus the group's value";
  Run("a, b = Game.GetSongLevelValues(0, 0, 2, 1)");
  EXPECT_EQ(Global("a"), 0.75) << "a number is not the boolean true";
  // The boolean true as fourth argument gives the song's own value even though the level is not
  // cleared.
  Run("a, b = Game.GetSongLevelValues(0, 0, 2, true)");
  EXPECT_EQ(Global("a"), 2.5);
  EXPECT_EQ(TypeOf("r = Game.GetSongLevelValues(0, 0, 3)"), "nil") << "no level 3";
  EXPECT_EQ(TypeOf("r = Game.GetSongLevelValues(0, 3, 0)"), "nil") << "no fourth song";
  Run("v = Game.GetSongValue('Song1', 2, 1) w = Game.GetSongValue('Song1', 3, 1)"
      " x = Game.GetSongValue('None', 2, 1)");
  // Only the low 16 bits of the stored 0x12345 come back. A bad index or an unknown song name
  // gives 0, not nil.
  EXPECT_EQ(Global("v"), static_cast<double>(0x2345));
  EXPECT_EQ(Global("w"), 0.0);
  EXPECT_EQ(Global("x"), 0.0);
}

TEST_F(GameLibraryTest, StartSessionRefusesBadLevelsAndTypes) {
  Run("GameGlobals = { session_active = false }");
  // Starts at a value other than the one requested, so that the 0 read below proves the level was
  // stored.
  Session().levelIndex = 1;
  // Type 2 selects and stores but starts nothing; a level of 5 starts nothing either.
  Run("Game.StartSession({ song = 'Nope', session_type = 2, pad = 257, level = 0 })");
  // The pad 257 is 0x101, so its low byte is 1.
  EXPECT_EQ(Session().GetOption(0), 1) << "the pad's low byte";
  EXPECT_EQ(Session().levelIndex, 0);
  Run("Game.StartSession({ song = 'Nope', session_type = 0, pad = 0, level = 5 })");
  EXPECT_EQ(Session().levelIndex, 0) << "the refused level is not stored";
  Run("active = GameGlobals.session_active and 1 or 0");
  EXPECT_EQ(Global("active"), 0.0);
  Run("Game.StartSession({ song = 'Nope', session_type = 12, pad = 2 })");
  EXPECT_EQ(Session().GetOption(0), 2) << "any type writes the pad";
}

TEST_F(GameLibraryTest, SessionQueries) {
  Session().winner = -1;
  Session().options[2] = 4;
  Session().players[0].meter = 1.0f;
  Session().players[0].meterFrozen = 1;
  // The flags are turned into 1 or 0 in Lua because Global reads numbers.
  Run("r = Game.GetLastResult().result f = Game.GetChartEventFlag() and 1 or 0"
      " m = Game.GetPlayerMeterState(0) reached = m.meter_reached and 1 or 0"
      " frozen = m.meter_frozen and 1 or 0");
  EXPECT_EQ(Global("r"), -1.0);
  EXPECT_EQ(Global("f"), 1.0);
  EXPECT_EQ(Global("reached"), 0.0) << "a frozen meter never counts as reached";
  EXPECT_EQ(Global("frozen"), 1.0);
  EXPECT_EQ(TypeOf("r = Game.GetPlayerMeterState(2)"), "nil") << "players 0 and 1 only";
  EXPECT_EQ(TypeOf("r = Game.GetLastResult(nil)"), "nil");
}

// The current song is the one the music stream's track names; its folder is the group's.
TEST_F(GameLibraryTest, TheCurrentSongIsTheMusicStreamsTrack) {
  std::unique_ptr<MusicStream>& stream = Game().musicStream;
  // The game object may have no stream at this point, so one is made only when it is missing.
  if (!stream) stream = std::make_unique<MusicStream>();
  stream->folder = "game:\\Songs\\";
  stream->trackName = "Song3";
  Run("id = Game.GetCurrentSongId()");
  // The track name equals the baseName of the song with id 3, which is how the id is found.
  EXPECT_EQ(Global("id"), 3.0);
  stream->trackName = "";
  Run("id = Game.GetCurrentSongId()");
  EXPECT_EQ(Global("id"), md::Data().kNoSongValue) << "no song plays";
}

TEST(GameConstants, GroupsAndLanguage) {
  md::LoadSynthetic();
  lua_State* state = luaL_newstate();
  // This runs on a bare Lua state, before the standard libraries are opened and before any script
  // has made UIEnums; it must not create the table itself.
  RegisterGameEnums(state);  // no UIEnums: nothing, no failure
  lua_getglobal(state, "UIEnums");
  EXPECT_TRUE(lua_isnil(state, -1));
  lua_pop(state, 1);
  luaL_openlibs(state);
  ASSERT_EQ(luaL_dostring(state, "UIEnums = {}"), 0);
  RegisterGameEnums(state);
  ASSERT_EQ(luaL_dostring(state,
                          "n = 0 for k, v in pairs(UIEnums.GameEnum8) do n = n + v end"
                          " s = UIEnums.GameEnum3.VISUALISER"),
            0);
  lua_getglobal(state, "n");
  // Adding up the whole group also catches an extra entry: 249 + 250 = 499, and another positive
  // value would raise the sum.
  EXPECT_EQ(lua_tonumber(state, -1), 499.0) << "exactly 249 and 250";
  lua_getglobal(state, "s");
  EXPECT_EQ(lua_tonumber(state, -1), 6.0);
  lua_close(state);

  // The two arrays are read in pairs: 3 maps to 3, 4 to 1, 5 to 2 and 6 to 4, while 2 and 1 both
  // map to 0.
  const uint32_t consoleValues[] = {3, 4, 5, 6, 2, 1};
  const int32_t scriptValues[] = {3, 1, 2, 4, 0, 0};
  for (size_t i = 0; i < std::size(consoleValues); ++i) {
    EXPECT_EQ(ScriptLanguageValue(consoleValues[i]), scriptValues[i]) << consoleValues[i];
  }
}

}  // namespace
}  // namespace game
