// The element types that draw texts: the tagged text file and the credits roll, floating text,
// the leaderboard page, and the storage request the screens poll.
#include <gtest/gtest.h>

#include <lua.hpp>
#include <thread>

#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/script/screen_manager.h"
#include "game/script/script_message.h"
#include "game/ui/floating_text_element.h"
#include "game/ui/leaderboard_element.h"
#include "game/ui/scrolling_text_element.h"
#include "game/ui/storage_request.h"
#include "game/ui/tagged_text_file.h"
#include "game/ui/text_renderer.h"
#include "runtime/kernel/system_api.h"
#include "tests/game/ui/ui_test_support.h"

namespace game {
namespace {

using testing::Message;

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) { return bytes; }

// Shared ground for the element tests. Messages, text pool and tagged text are global, so they are
// emptied before each test; otherwise the exact counts checked below would include leftovers.
class TextTypesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    MainThreadId() = loom::kernel::GetCurrentThreadId();
    Screens().messageCount = 0;
    Text().ResetPool();
    TaggedText() = TaggedTextFile{};
  }
  // Runs after a test's local elements are gone but before the fixture's members are destroyed, so
  // the global pointer never outlives the fake board it refers to.
  void TearDown() override { SetBoardNeighbours(nullptr); }

  void Load(UIElement& element, uint32_t type, const std::string& table) {
    testing::LoadElement(lua_, element, type, table);
  }

  // Lists the names in the order they were posted and leaves the queue as it is. Only the first
  // messageCount entries are read, since a reset sets the count alone.
  static std::vector<std::string> Posted() {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < Screens().messageCount; ++i) {
      names.emplace_back(Screens().messages[i].Name());
    }
    return names;
  }

  testing::LuaState lua_;
};

TEST_F(TextTypesTest, TaggedTextLines) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<TaggedLine> lines;
  };
  // The first unit of a line is its tag and is not part of the text: M gives kind 0, H kind 1 and
  // T kind 2. An unknown tag is dropped too, and the line takes the kind of the line before it, so
  // "Yb" after a T line is kind 2. A lone H still yields a heading with empty text.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one byte", Bytes({0xFF}), {}},
      {"only the mark", Bytes({0xFF, 0xFE}), {}},
      {"heading and name",
       testing::Utf16File(u"HTitle\r\nTName\r\n"),
       {{1, u"Title"}, {2, u"Name"}}},
      {"last line without an end, odd byte",
       [] {
         auto b = testing::Utf16File(u"MOne\r\nMTwo");
         // Half a unit at the end of the file must neither add a character to "Two" nor lose the
         // line.
         b.push_back(0x41);
         return b;
       }(),
       {{0, u"One"}, {0, u"Two"}}},
      {"lone CR keeps the next tag",
       testing::Utf16File(u"HA\rTB\rMC"),
       {{1, u"A"}, {2, u"B"}, {0, u"C"}}},
      {"unknown tags keep the kind, the first is plain",
       testing::Utf16File(u"Xfirst\r\nTa\r\nYb\r\nH\r\n"),
       {{0, u"first"}, {2, u"a"}, {2, u"b"}, {1, u""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TaggedLine> lines = ParseTaggedText(c.bytes);
    // Asserted before the loop, which indexes the expected lines by the parsed count.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].kind, c.lines[i].kind) << i;
      EXPECT_EQ(lines[i].text, c.lines[i].text) << i;
    }
  }
}

TEST_F(TextTypesTest, CreditsScrollRestartAndMessages) {
  const md::ModuleData& data = md::Data();
  TaggedText().lines = {{1, u"Heading"}, {2, u"Name"}, {0, u"Plain"}};
  // The line count is a field of its own, so it has to be set to match the three lines above.
  TaggedText().lineCount = 3;
  ScrollingTextElement credits;
  Load(credits, 12,
       "{x = 320, y = 100, width = 400, height = 20, m_height = 16, h_height = 30, m_style = "
       "{render_state = {blend_mode = 1}}, h_style = {colour = 7}}");
  EXPECT_EQ(credits.scrollOffset, data.kCreditsReset);
  EXPECT_EQ(credits.styleM.renderState.flags >> ui_flags::kBlendShift, 1);
  credits.Update(0.5f);
  EXPECT_FLOAT_EQ(credits.scrollOffset, data.kCreditsReset + 0.5f * data.kCreditsBaseSpeed);
  // X then Y on two pads: the stop comes first, then the step.
  credits.HandleMessage(Message("BUTTON_X_HELD", 0.0f));
  credits.HandleMessage(Message("BUTTON_Y_HELD", 1.0f));
  const float before = credits.scrollOffset;
  credits.Update(1.0f);
  EXPECT_FLOAT_EQ(credits.scrollOffset, before + data.kCreditsStep);
  credits.HandleMessage(Message("BUTTON_Y_HELD", 0.0f));
  credits.HandleMessage(Message("BUTTON_X_HELD", 0.0f));
  credits.Update(1.0f);
  EXPECT_FLOAT_EQ(credits.scrollOffset, before + data.kCreditsStep) << "held together: stopped";
  // No message came since the last update, so the roll moves at its base speed again. A held
  // button has to be reported anew for each update.
  credits.Update(1.0f);
  EXPECT_FLOAT_EQ(credits.scrollOffset, before + data.kCreditsStep + data.kCreditsBaseSpeed);

  // The whole text above the element: the roll starts again from below.
  const float total = 20.0f * data.kCreditsGapH + 30.0f + 20.0f + 20.0f * data.kCreditsGapM + 16.0f;
  // One unit more than the total height plus the last line's height of 16, so nothing of the text
  // is left to show. The restart happens in Render, without an update in between.
  credits.scrollOffset = total + 16.0f + 1.0f;
  credits.Render();
  EXPECT_EQ(credits.scrollOffset, data.kCreditsReset);
  // Lines far above the top fade to nothing and take no pool slot.
  Text().ResetPool();
  // This is still short of the restart point, so the zero count below comes from the fade and not
  // from a restarted roll.
  credits.scrollOffset = total;
  credits.Render();
  EXPECT_EQ(Text().poolCount, 0u);
  Text().ResetPool();
  credits.scrollOffset = -150.0f;
  credits.Render();
  EXPECT_EQ(Text().poolCount, 3u);
}

TEST_F(TextTypesTest, FloatingTextFliesFadesAndReturns) {
  FloatingTextElement floating;
  Load(floating, 5,
       "{x = 5, y = 6, width = 100, height = 20, player = 0, vel_x = 10, acc_y = 1, life = 1, "
       "style_0 = {text = 12, render_state = {blend_mode = 1}}, style_3 = {text = 4}}");
  EXPECT_EQ(floating.styleText[0], 12);
  EXPECT_EQ(floating.styleText[3], 4);
  EXPECT_EQ(floating.styleText[1], kFullPoolRef) << "an undefined style shows nothing";
  EXPECT_EQ(floating.freeRecords.size(), 16u);
  // Start messages carry the pad and then the style. This element belongs to player 0, so pad -1
  // is ignored.
  floating.HandleMessage(Message("FLOATING_TEXT_START", -1.0f, 3.0f));
  EXPECT_TRUE(floating.liveRecords.empty()) << "another pad";
  floating.HandleMessage(Message("FLOATING_TEXT_START", 0.0f, 3.0f));
  floating.HandleMessage(Message("FLOATING_TEXT_START", 0.0f, 0.0f));
  ASSERT_EQ(floating.liveRecords.size(), 1u) << "one record a frame";
  // The reference stays usable after the record leaves the live list, because the lists hand over
  // pointers to the same record. The check of the free list at the end relies on that.
  FloatingTextRecord& r = *floating.liveRecords.front();
  EXPECT_EQ(r.style, 3);
  floating.Update(1.0f);
  // The position moves by the old velocity and only then is the acceleration added. That is why y
  // stays at 6 while the velocity's y is already 1; in the other order y would be 7.
  EXPECT_EQ(r.position, (Vector3{15.0f, 6.0f, 0.0f}));
  EXPECT_EQ(r.velocity, (Vector3{10.0f, 1.0f, 0.0f}));
  EXPECT_EQ(r.life, 0.0f);
  ASSERT_EQ(floating.liveRecords.size(), 1u) << "a life of exactly zero is drawn once more";
  floating.Render();
  // The mask leaves alpha out, so this looks at the three colour channels alone.
  EXPECT_EQ(floating.cornerColours[0] & 0x00FFFFFFu, 0u) << "faded to black";
  // The update in between opened a new frame, so a start is accepted again. The next update takes
  // the first record's life to -1 and frees it, while the new one stands at 0 and stays.
  floating.HandleMessage(Message("FLOATING_TEXT_START", 0.0f, 9.0f));
  floating.Update(1.0f);
  EXPECT_EQ(floating.liveRecords.size(), 1u) << "the first went back, the second lives";
  EXPECT_EQ(floating.liveRecords.front()->style, 9);
  EXPECT_EQ(floating.freeRecords.back(), &r);
  floating.Render();  // style 9 draws nothing
}

// A scripted stand-in of the online readers that records what the element asked.
class FakeBoard : public LeaderboardNeighbours {
 public:
  bool SongStatsPending() override { return songStatsPending; }
  const UserRecord& User(uint32_t index) override { return users[index]; }
  // Notes the view, columns and reset flag of the request, then answers with acceptSpec so that a
  // test can refuse it. The statistics variant below forwards here, so both kinds of query leave
  // their trace in the same fields.
  bool BoardGetRows(uint32_t viewId, const ColumnIdList& columns, bool reset) override {
    lastView = viewId;
    lastColumns = columns;
    lastReset = reset;
    return acceptSpec;
  }
  bool BoardStartByRank(uint32_t firstRank, uint32_t count) override {
    startedRank = firstRank;
    startedRows = count;
    return startOk;
  }
  bool BoardStartAroundUser(const uint64_t* xuid, uint32_t count) override {
    aroundXuid = *xuid;
    startedRows = count;
    return startOk;
  }
  bool BoardPoll(uint8_t* error) override { return Poll(error); }
  // Notes how many rows were asked for and copies no more than that, leaving any further output
  // rows as the element prepared them.
  void BoardFormatRows(uint32_t, LeaderboardRow* out, uint32_t count) override {
    formatted = count;
    for (size_t i = 0; i < result.size() && i < count; ++i) out[i] = result[i];
  }
  // Both readers add to the same counter, so one destroyed element shows up as 2.
  void BoardReset() override { ++resets; }
  bool StatsSetUsers(const uint64_t* xuids, uint32_t count) override {
    statUsers.assign(xuids, xuids + count);
    return true;
  }
  bool StatsGetRows(uint32_t viewId, const ColumnIdList& columns, bool reset) override {
    return BoardGetRows(viewId, columns, reset);
  }
  bool StatsStart() override {
    ++statsStarts;
    return startOk;
  }
  bool StatsPoll(uint8_t* error) override { return Poll(error); }
  void StatsFormatRows(uint32_t view, LeaderboardRow* out, uint32_t count) override {
    BoardFormatRows(view, out, count);
  }
  void StatsReset() override { ++resets; }
  bool FriendsPoll() override { return friendsDone; }
  // Writes at most max ids but returns the full number of friends, so a test's list has to stay
  // within max.
  uint32_t FriendsGet(uint64_t* out, uint32_t max) override {
    for (size_t i = 0; i < friends.size() && i < max; ++i) out[i] = friends[i];
    return static_cast<uint32_t>(friends.size());
  }

  // While the read runs this returns false with the error already set to 1. An element that looked
  // at the error before the return value would fail too early.
  bool Poll(uint8_t* error) {
    *error = 1;
    if (!readDone) return false;
    *error = readFailed ? 1 : 0;
    return true;
  }

  // The defaults describe a query that is accepted and started but not finished, so an element
  // stays in its reading state until a test sets readDone.
  std::array<UserRecord, 4> users{};
  bool songStatsPending = false;
  bool acceptSpec = true;
  bool startOk = true;
  bool readDone = false;
  bool readFailed = false;
  bool friendsDone = true;
  std::vector<uint64_t> friends;
  std::vector<LeaderboardRow> result;
  uint32_t lastView = 0;
  ColumnIdList lastColumns;
  bool lastReset = false;
  uint32_t startedRank = 0;
  uint32_t startedRows = 0;
  uint64_t aroundXuid = 0;
  uint32_t formatted = 0;
  uint32_t statsStarts = 0;
  uint32_t resets = 0;
  std::vector<uint64_t> statUsers;
};

// Builds a row with its values packed from index 0. A rank of 0 stands for a player who is not
// ranked.
LeaderboardRow Row(uint64_t xuid, uint32_t rank, std::initializer_list<StatsValue> values = {}) {
  LeaderboardRow row;
  row.xuid = xuid;
  row.rank = rank;
  for (const StatsValue& v : values) row.values[row.count++] = v;
  return row;
}

StatsValue Int32Value(uint32_t column, int32_t v) {
  StatsValue value;
  value.columnId = column;
  value.type = StatsValue::kInt32;
  value.value.int32 = v;
  return value;
}

// Gives player 0 a signed-in user and installs the fake board. This has to happen before an
// element is loaded, because loading already starts the query.
class LeaderboardTest : public TextTypesTest {
 protected:
  void SetUp() override {
    TextTypesTest::SetUp();
    board_.users[0].xuid = 0xABCDu;
    board_.users[0].signInState = kSignedInToLive;
    SetBoardNeighbours(&board_);
  }
  FakeBoard board_;
};

TEST_F(LeaderboardTest, ByRankThroughReadingToReady) {
  LeaderboardElement board;
  Load(board, 7,
       "{num_rows = 3, leaderboard_id = 9, start_rank = 10, columns = {{type = 2}, {type = 8}, "
       "{type = 0}, {type = 6, start_time = 1, end_time = 2}}}");
  EXPECT_EQ(board.state, LeaderboardState::kReading);
  // start_rank counts from 0 and the reader from 1, so 10 is requested as 11.
  EXPECT_EQ(board_.startedRank, 11u);
  EXPECT_EQ(board_.lastView, 9u);
  EXPECT_TRUE(board_.lastReset);
  // Of the four columns, types 2 and 0 ask for statistics and become ids 3 and 2 in column order.
  // Types 8 and 6 draw the player name and the rank, which come with the row itself.
  ASSERT_EQ(board_.lastColumns.count, 2u);
  EXPECT_EQ(board_.lastColumns.ids[0], 3u);
  EXPECT_EQ(board_.lastColumns.ids[1], 2u);
  EXPECT_EQ(board.columns[3].startTime, 1.0f);
  EXPECT_EQ(board.columns[0].startTime, md::Data().kNegativeUnit);
  board.Update(0.0f);
  EXPECT_EQ(board.state, LeaderboardState::kReading) << "still running";
  // The second row has the xuid of user 0, which makes its rank of 12 the element's own rank.
  board_.result = {Row(1, 11, {Int32Value(2, 3)}), Row(0xABCD, 12, {Int32Value(2, -1)}), Row(2, 0)};
  board_.readDone = true;
  board.Update(0.0f);
  EXPECT_EQ(board.state, LeaderboardState::kReady);
  EXPECT_EQ(board_.formatted, 3u);
  ASSERT_EQ(board.pairs.count, 2) << "a row without a rank is not listed";
  EXPECT_EQ(board.ownRank, 12u);
  // The arguments are row and column id, and the result is an index into that row's values. Row 2
  // has no values at all, so it gives -1.
  EXPECT_EQ(board.FindRowValue(0, 2), 0);
  EXPECT_EQ(board.FindRowValue(0, 5), -1);
  EXPECT_EQ(board.FindRowValue(2, 2), -1);
  const std::vector<std::string> posted = Posted();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0], "LEADERBOARD_BUSY");
  EXPECT_EQ(posted[1], "LEADERBOARD_READY");
  // This message uses its fields for results: 2 matches the rows listed, and the data is the own
  // rank.
  EXPECT_EQ(Screens().messages[1].pad, 2.0f);
  EXPECT_EQ(Screens().messages[1].data, 12.0f);
  // Row 1's kind-0 value is -1: read unsigned it names nothing. Row 0 draws its name (3), both
  // draw their player name; the windowed rank column is outside its window at time 0.
  board.Render();
  EXPECT_EQ(Text().poolCount, 3u);
  // A time of 1.5 lies between the column's start 1 and end 2. The rank is then drawn for both
  // rows, which adds two slots to the three above.
  board.timers[0].value = 1.5f;
  board.timerCount = 1;
  Text().ResetPool();
  board.Render();
  EXPECT_EQ(Text().poolCount, 5u) << "inside its window the rank column draws";
}

TEST_F(LeaderboardTest, StatesOfTheQueryStart) {
  struct Case {
    const char* table;
    std::function<void(FakeBoard&)> setup;
    LeaderboardState state;
    std::vector<std::string> posted;
  };
  // A table without a player uses user 0. Players -1 and 4 lie outside the four users, and player
  // 1 is not signed in. A refused request returns to idle without a message, while a start that
  // fails posts the failure without a busy message before it.
  const Case cases[] = {
      {"{player = 1}", nullptr, LeaderboardState::kNotSignedIn, {"LEADERBOARD_NOT_SIGNED_IN"}},
      {"{player = -1}", nullptr, LeaderboardState::kNotSignedIn, {"LEADERBOARD_NOT_SIGNED_IN"}},
      {"{player = 4}", nullptr, LeaderboardState::kNotSignedIn, {"LEADERBOARD_NOT_SIGNED_IN"}},
      {"{}",
       [](FakeBoard& b) { b.users[0].signInState = 1; },
       LeaderboardState::kNotSignedIn,
       {"LEADERBOARD_NOT_SIGNED_IN"}},
      {"{}", [](FakeBoard& b) { b.acceptSpec = false; }, LeaderboardState::kIdle, {}},
      {"{}",
       [](FakeBoard& b) { b.startOk = false; },
       LeaderboardState::kFailed,
       {"LEADERBOARD_FAILED"}},
      {"{list_mode = 1, num_rows = 4}", nullptr, LeaderboardState::kReading, {"LEADERBOARD_BUSY"}},
      {"{list_mode = 2}", nullptr, LeaderboardState::kReadingFriends, {}},
      {"{list_mode = 3}", nullptr, LeaderboardState::kIdle, {}},
      {"{}",
       [](FakeBoard& b) { b.songStatsPending = true; },
       LeaderboardState::kWaitingForReader,
       {"LEADERBOARD_BUSY"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // Replacing the fake resets its flags and counters but also its user, who is signed in again
    // below. The object keeps its address, so the installed pointer still holds.
    board_ = FakeBoard{};
    board_.users[0].xuid = 0xABCDu;
    board_.users[0].signInState = kSignedInToLive;
    if (c.setup) c.setup(board_);
    Screens().messageCount = 0;
    // Lives for one case, so its destructor runs before the fake is replaced. The reset count
    // checked after the loop is therefore that of the last case alone.
    LeaderboardElement board;
    Load(board, 7, c.table);
    EXPECT_EQ(board.state, c.state);
    EXPECT_EQ(Posted(), c.posted);
  }
  EXPECT_EQ(board_.resets, 2u) << "destroying an element resets both readers";
}

TEST_F(LeaderboardTest, WaitingStartsOnceTheSongStatisticsEnd) {
  board_.songStatsPending = true;
  LeaderboardElement board;
  Load(board, 7, "{num_rows = 0}");
  board.Update(0.0f);
  EXPECT_EQ(board.state, LeaderboardState::kWaitingForReader);
  board_.songStatsPending = false;
  // The read is already complete when the wait ends, so the next update can start the query, poll
  // it and finish without returning in between.
  board_.readDone = true;
  board.Update(0.0f);
  EXPECT_EQ(board.state, LeaderboardState::kReady) << "one update passes through the states";
  EXPECT_EQ(board.pairs.count, 0);
  board_.readDone = true;
  board_.readFailed = true;
  LeaderboardElement failing;
  Load(failing, 7, "{}");
  failing.Update(0.0f);
  EXPECT_EQ(failing.state, LeaderboardState::kFailed);
}

TEST_F(LeaderboardTest, FriendsAreOrderedByRank) {
  board_.friendsDone = false;
  board_.friends = {0x10, 0x20};
  LeaderboardElement board;
  Load(board, 7, "{list_mode = 2, num_rows = 10, start_rank = 1, columns = {{type = 8}}}");
  board.Update(0.0f);
  EXPECT_EQ(board.state, LeaderboardState::kReadingFriends) << "the friends list is still read";
  board_.friendsDone = true;
  board.Update(0.0f);
  EXPECT_EQ(board.state, LeaderboardState::kReading);
  // The own user is put before the friends, so a player sees their own entry among them.
  EXPECT_EQ(board_.statUsers, (std::vector<uint64_t>{0xABCD, 0x10, 0x20}));
  // Ordered by rank, the row indices become 1, 0, 2: rank 7 first, then the two rows of rank 30 as
  // delivered. Row 3 has no rank and is left out.
  board_.result = {Row(0xABCD, 30), Row(0x10, 7), Row(0x20, 30), Row(0x30, 0)};
  board_.readDone = true;
  board.Update(0.0f);
  ASSERT_EQ(board.state, LeaderboardState::kReady);
  // For friends the element asks for 101 rows, whatever num_rows says.
  EXPECT_EQ(board_.formatted, 101u);
  ASSERT_EQ(board.pairs.count, 3);
  EXPECT_EQ(board.pairs.data[0].value, 1u);
  EXPECT_EQ(board.pairs.data[1].value, 0u) << "equal ranks keep the service's order";
  EXPECT_EQ(board.pairs.data[2].value, 2u);
  board.Render();
  // With start_rank 1, two of the three listed rows are drawn, each with one player name.
  EXPECT_EQ(Text().poolCount, 2u) << "drawing starts at the second entry";
}

TEST_F(LeaderboardTest, ColumnIdsStopAtTheListsCapacity) {
  LeaderboardElement board;
  // List mode 3 starts no query, so the columns are loaded without a request being sent. The
  // trailing comma that the loop leaves is valid in a Lua table.
  std::string columns = "{list_mode = 3, columns = {";
  for (int i = 0; i < 70; ++i) columns += "{type = 4}, {type = 7},";
  columns += "}}";
  Load(board, 7, columns);
  EXPECT_EQ(board.columnCount, 140);
  ColumnIdList list;
  board.BuildColumnIds(list);
  // The column list stops at 64 ids, and columns beyond that add nothing even though the element
  // keeps all 140.
  EXPECT_EQ(list.count, 64u);
  EXPECT_EQ(list.ids[63], 5u);
}

TEST(StorageRequestTest, PollPostsOnceWhenTheSelectorHasEnded) {
  md::LoadSynthetic();
  MainThreadId() = loom::kernel::GetCurrentThreadId();
  Screens().messageCount = 0;
  StorageRequest request;
  request.overlapped.status = 0;
  PostStorageStatusMessage(request);
  EXPECT_EQ(Screens().messageCount, 0u) << "nothing pending";
  request.pending = 1;
  request.overlapped.status = loom::system::kErrorIoPending;
  // Polling again while the selector is still open must post nothing, however often a screen asks.
  for (int i = 0; i < 3; ++i) PostStorageStatusMessage(request);
  EXPECT_EQ(Screens().messageCount, 0u);
  request.deviceId = 1;
  request.overlapped.status = 0;
  PostStorageStatusMessage(request);
  // The first call cleared pending, so this second one finds nothing to report and the count stays
  // at 1.
  PostStorageStatusMessage(request);
  ASSERT_EQ(Screens().messageCount, 1u);
  EXPECT_EQ(Screens().messages[0].Name(), "DEVICE_SELECTED");
  EXPECT_EQ(request.pending, 0);
  request.pending = 1;
  // A device id of 0 with a failing status stands for a selector that ended without a choice.
  // Pending has to be set again first, or the poll would return without a message.
  request.deviceId = 0;
  request.overlapped.status = 5;
  PostStorageStatusMessage(request);
  EXPECT_EQ(Screens().messages[1].Name(), "DEVICE_NOT_SELECTED");
}

TEST(StorageRequestTest, ASecondRequestWhilePendingIsIgnored) {
  md::LoadSynthetic();
  StorageRequest request;
  request.pending = 1;
  request.deviceId = 7;
  request.overlapped.status = loom::system::kErrorIoPending;
  // The pending flag makes this call return early. Device id and status belong to the request
  // already running, so both must come back unchanged.
  ShowDeviceSelector(request);
  EXPECT_EQ(request.deviceId, 7u);
  EXPECT_EQ(request.overlapped.status.load(), loom::system::kErrorIoPending);
}

}  // namespace
}  // namespace game
