/*
 * Checks the text that display keys such as "PLR0SCORE" or "SNG0_TIME1" turn into, along with the
 * number, duration and string slot helpers. The values live in globals: the fixture fills the
 * string table, song catalogue, session and player records, a test overwrites the fields it needs,
 * and FormatDisplayText reads them back by key. Language texts pass through a Lua table, so the
 * fixture's Lua state must exist before the strings are parsed and stay alive until teardown has
 * detached it.
 */
#include "game/ui/display_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <lua.hpp>
#include <string>
#include <vector>

#include "game/flow/display_values.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_results.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "game/script/script_system.h"
#include "game/ui/string_table.h"
#include "tests/game/ui/ui_test_support.h"

namespace game {
namespace {

using testing::Utf16File;

// Longer than the 255 units a display text can hold, so the level 2 case can show the cut.
const std::u16string kOverlongLevelName(300, u'x');

// A language file with the keys the tokens look up, a catalogue of one group and two songs
// (list items 0 and 1, catalogue ids 3 and 35) and a session with known values.
class DisplayTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    lua_State* L = lua_.get();
    lua_newtable(L);
    // lua_setglobal pops its value, so the table is pushed twice: one copy becomes the global, the
    // other is still on the stack for Parse.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "UIText");
    Strings().Parse(L, Utf16File(u"NoRecord = --\r\nResult = result\r\nResults = results\r\n"
                                 u"NoWinner = Draw\r\nLoopsFormat = Loop %d\r\n"
                                 u"TempoFormat = %d BPM\r\nLevel0 = Easy\r\n"
                                 u"Level1 = Medium\r\nLevel2 = " +
                                 kOverlongLevelName +
                                 u"\r\n"
                                 u"SongA = First Song\r\nGroupTitle = Disc Songs\r\n"));
    // Drops the remaining copy of the table; the UIText global keeps it from being collected.
    lua_settop(L, 0);
    Scripts().AdoptState(L);

    auto* group = new SongGroup;
    group->id = 0;
    group->titleKey = "GroupTitle";
    Catalogue().InsertGroup(group);
    for (const int32_t id : {3, 35}) {
      auto* song = new Song;
      song->id = id;
      song->titleKey = "SongA";
      song->group = group;
      group->AddSong(song);
      Catalogue().InsertSong(song);
    }

    // These globals outlive a test, so they are cleared here; otherwise a value set by one test
    // could show up in the next.
    Session() = SessionSettings{};
    PlayerRecords()[0].save = ProfileSave{};
    PlayerRecords()[1].save = ProfileSave{};
    ProfileJobState().activePlayer = 0;
    PlayerResultCounts() = {};
  }
  // Runs before the lua_ member is destroyed, so the global script system lets go of the state
  // while it still exists.
  void TearDown() override {
    Catalogue().RemoveGroup(0);
    Scripts().AdoptState(nullptr);
    Strings().Clear();
  }

  testing::LuaState lua_;
};

TEST(DisplayNumbers, GroupedNumbersAndDurations) {
  md::LoadSynthetic();
  const struct {
    int64_t value;
    const char* text;
  } numbers[] = {{999, "999"},
                 {1000, "1,000"},
                 {1000000, "1,000,000"},
                 {-5000, "-5000"},
                 {123456789, "123,456,789"},
                 {1234567890123, "1,234,567,890,123"},
                 {INT64_MAX, "9,223,372,036,854,775,807"}};
  for (const auto& n : numbers) EXPECT_EQ(FormatGroupedNumber(n.value), n.text) << n.value;
  // A limit of 4 leaves room for three characters and the terminator, so "1,234,567" ends after
  // "1,2".
  EXPECT_EQ(FormatGroupedNumber(1234567, 4), "1,2") << "the result fits the buffer it is given";

  // Fractions are dropped (61.5 gives 1:01), the sign is lost (-75 gives 1:15), and hours appear
  // from 3600 seconds on: 3725 is 1 h, 2 min and 5 s.
  const struct {
    double seconds;
    const char* text;
  } durations[] = {
      {59.0, "0:59"}, {61.5, "1:01"}, {3600.0, "1:00:00"}, {-75.0, "1:15"}, {3725.0, "1:02:05"}};
  for (const auto& d : durations) EXPECT_EQ(FormatDuration(d.seconds), d.text) << d.seconds;
}

TEST(DisplayNumbers, TokenNumbers) {
  // At most eight digits are read, so 123456789 gives 12345678. A wrong prefix or no digit right
  // after it gives -1, as does the byte 0xB5, which is negative where char is signed.
  const struct {
    const char* text;
    int32_t number;
  } cases[] = {{"SLT12", 12}, {"SLT123456789", 12345678},
               {"SLT", -1},   {"SLTx1", -1},
               {"SLX1", -1},  {"SLT\xB5", -1},
               {"SLT007", 7}};
  for (const auto& c : cases) EXPECT_EQ(ParseTokenNumber(c.text, "SLT"), c.number) << c.text;
}

TEST(StringSlots, IndexBoundsAndLength) {
  md::LoadSynthetic();
  StringSlotTable& slots = StringSlots();
  EXPECT_TRUE(slots.Set(127, "last"));
  EXPECT_FALSE(slots.Set(128, "past"));
  EXPECT_EQ(slots.Get(128), nullptr);
  EXPECT_EQ(FormatDisplayText("SLT127"), u"last");
  EXPECT_EQ(FormatDisplayText("SLT128"), u"");
  // The slot keeps 255 of the 300 characters.
  EXPECT_TRUE(slots.Set(0, std::string(300, 'y')));
  EXPECT_EQ(std::string(slots.Get(0)), std::string(255, 'y'));
  EXPECT_EQ(FormatDisplayText("SLT0").size(), kDisplayTextUnits);
}

TEST_F(DisplayTextTest, PlayerAndSessionTokens) {
  // Pairs hold one value per player, picked by the digit after PLR. Percentages are cut, not
  // rounded: 87.9 shows 87% and 0.456 shows 45%.
  SessionSettings& s = Session();
  s.score = {1234567, 0};
  s.eventCount = {12, 4321};
  s.missCount = {0, 7};
  s.hitPercent = {87.9f, 0.0f};
  s.hitValueAverage = {0.456f, 0.0f};
  s.playTime = 125.0f;
  s.gradePointSum = -3;
  s.bonusHitCount = 2500;
  s.grade = 3;
  s.winner = -1;
  s.finalLoopCount = 3;
  s.levelIndex = 1;
  s.freezeCounter = {5, 5};
  s.bestFreezeCount = {9, 9};
  const struct {
    const char* key;
    std::u16string text;
  } cases[] = {
      {"PLR0SCORE", u"1,234,567"},   {"PLR1EVENTS", u"4,321"},    {"PLR1MISSES", u"7"},
      {"PLR0PERCENT", u"87%"},       {"PLR0AVERAGE", u"45%"},     {"PLR0TIME", u"2:05"},
      {"PLR0POINTS", u"-3"},         {"PLR1BONUS", u"2,500"},     {"PLR0GRADE", u"C"},
      {"PLR0BESTFREEZE", u""},                                     // the flag it tests is never set
      {"PLR0BOGUS", u"#TOKEN?"},     {"PLR2SCORE", u"#TOKEN?"},    // two players only
      {"PLR0USR_BOGUS", u"#USER?"},  {"PLR4USR_NAME", u"#USER?"},  // four users only
      {"SES_MILLION", u"1,000,000"}, {"SES_WINNER", u"Draw"},     {"SES_LOOPS", u"Loop 3"},
      {"SES_LEVEL", u"Medium"},      {"SES_BOGUS", u""},          {"PlainText", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDisplayText(c.key), c.text) << c.key;

  s.grade = 10;
  EXPECT_EQ(FormatDisplayText("PLR0GRADE"), u"");
  s.levelIndex = 2;
  EXPECT_EQ(FormatDisplayText("SES_LEVEL").size(), kDisplayTextUnits) << "cut at 255 units";
  // The fixture's language file stops at Level2, and level 3 gives an empty text.
  s.levelIndex = 3;
  EXPECT_EQ(FormatDisplayText("SES_LEVEL"), u"");
  s.winner = 7;
  EXPECT_EQ(FormatDisplayText("SES_WINNER"), u"") << "no controller outside the two players";

  // Only a count of exactly 1 takes the singular; zero is plural.
  for (const auto& [count, noun] :
       {std::pair{0u, u"results"}, std::pair{1u, u"result"}, std::pair{2u, u"results"}}) {
    PlayerResultCounts()[1] = count;
    EXPECT_EQ(FormatDisplayText("PLR1COUNTNOUN"), noun) << count;
  }
}

TEST_F(DisplayTextTest, SongAndGroupTokens) {
  ProfileSave& save = PlayerRecords()[1].save;
  ProfileJobState().activePlayer = 1;  // the active record is read, not record 0
  // Results and grades are stored song by song, indexed by catalogue id: list item 0 has id 3, so
  // its entries start at 3 * kDifficultyCount and the difficulty is added. A time of 0 or a grade
  // of 0xFF reads as no record, while grade 10 gives an empty text.
  const size_t song = 3 * kDifficultyCount;
  save.bestResult[song + 0] = 0.0f;
  save.bestResult[song + 1] = 125.0f;
  save.bestResult[song + 2] = 61.0f;
  save.bestGrade[song + 0] = 0xFF;
  save.bestGrade[song + 1] = 4;
  save.bestGrade[song + 2] = 10;
  // Progress bits run the other way, one block of kSongIdCount bits per difficulty. This is song
  // id 3 at difficulty 2, so MARK2 shows stars and MARK0 stays empty.
  const uint32_t bit = 2 * kSongIdCount + 3;
  save.progressBits[bit / 32] |= 1u << (bit % 32);
  const struct {
    const char* key;
    std::u16string text;
  } cases[] = {
      {"SNG0", u"First Song"},
      {"SNG0_TIME0", u"--"},
      {"SNG0_TIME1", u"2:05"},
      {"SNG0_OTHER", u"1:01"},   // any other suffix: the time at difficulty 2
      {"SNG00_TIME1", u"1:01"},  // a leading zero moves the suffix early
      {"SNG0_MARK0", u""},
      {"SNG0_MARK2", u"***"},
      {"SNG0_LABEL0", u"--"},
      {"SNG0_LABEL1", u"B"},
      {"SNG0_LABEL2", u""},
      {"SNG1_TIME0", u"#SONG?"},  // catalogue id 35 has no record
      {"SNG5", u"#SONG?"},
      {"SNGx", u"#NUM?"},
      {"SNG_PLAYING", u"#SONG?"},
      {"GRP0", u"Disc Songs"},
      {"GRP3", u""},
      {"GRPx", u"#NUM?"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDisplayText(c.key), c.text) << c.key;
}

}  // namespace
}  // namespace game
