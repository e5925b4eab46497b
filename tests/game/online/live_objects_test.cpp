// The Live objects against a recorder of the online calls: the task's block, the readers, the
// friends list and the writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/online/online_services.h"
#include "tests/game/online/recording_online.h"

namespace game {
namespace {

using loom::system::kErrorIoPending;
using testing::Column;
using testing::FillResults;
using testing::RecordingOnline;
using testing::ResultRow;

TEST(LiveTaskTest, TheBlockFollowsTheRequest) {
  RecordingOnline online;
  LiveTask task;
  EXPECT_TRUE(task.IsComplete());
  EXPECT_EQ(task.GetExtendedError(), 0u);
  uint32_t result = 7;
  EXPECT_TRUE(task.GetResult(&result));
  EXPECT_EQ(result, 0u);

  // Idle or completed: cleared without a cancel.
  task.Overlapped()->extended_error = 5;
  // The block's status is not pending here, so there is nothing to cancel and the stale error is
  // just zeroed.
  task.CancelAndReset();
  EXPECT_EQ(online.Count("XCancelOverlapped"), 0u);
  EXPECT_EQ(task.Overlapped()->extended_error, 0u);

  // Running: 996, never the stale error; the result is false and 0.
  task.Overlapped()->extended_error = 5;
  // Both stale values are set before the status turns pending, so the checks below show that a
  // running block hides them.
  task.Overlapped()->result = 9;
  task.Overlapped()->status = kErrorIoPending;
  EXPECT_FALSE(task.IsComplete());
  EXPECT_EQ(task.GetExtendedError(), loom::system::kErrorIoIncomplete);
  EXPECT_FALSE(task.GetResult(&result));
  EXPECT_EQ(result, 0u);
  task.CancelAndReset();
  EXPECT_EQ(online.Count("XCancelOverlapped"), 1u);
  // The three fields are read as one sum, which is 0 here when the reset has cleared the status,
  // the result and the error alike.
  const XOverlapped& block = *task.Overlapped();
  EXPECT_EQ(block.status.load() + block.result + block.extended_error, 0u);

  // A block completed with error 13 makes GetResult false, though it is no longer running, and the
  // error comes back as it is.
  RecordingOnline::Complete(task.Overlapped(), 13, 4);
  EXPECT_FALSE(task.GetResult(&result));
  EXPECT_EQ(task.GetExtendedError(), 13u);
}

// The recorder is declared before the reader, so it is in place when Init runs and is still there
// when the reader is destroyed.
class ReaderTest : public ::testing::Test {
 protected:
  ReaderTest() { reader_.Init(); }
  // The count is stored as asked, but at most 64 ids are written. Columns(65) therefore claims one
  // column too many without writing past the array.
  ColumnList Columns(uint32_t count) {
    ColumnList list;
    list.count = count;
    for (uint32_t i = 0; i < std::min(count, 64u); ++i) list.ids[i] = 0x10000000u + i;
    return list;
  }
  RecordingOnline online_;
  StatsReader reader_;
};

TEST_F(ReaderTest, UsersAndColumnSetsHaveTheirLimits) {
  std::vector<uint64_t> xuids(102, 1);
  // 101 users are the most a reader takes; 102, none at all or a null pointer are refused.
  EXPECT_TRUE(reader_.SetUsers(xuids.data(), 101));
  EXPECT_FALSE(reader_.SetUsers(xuids.data(), 102));
  EXPECT_FALSE(reader_.SetUsers(xuids.data(), 0));
  EXPECT_FALSE(reader_.SetUsers(nullptr, 1));
  const ColumnList none = Columns(0);
  EXPECT_TRUE(reader_.AddColumnSet(1, &none, true));
  // With set 1 already in place, ids 2 to 10 bring the reader to ten sets, and the eleventh is
  // refused.
  for (uint32_t i = 2; i <= 10; ++i) EXPECT_TRUE(reader_.AddColumnSet(i, &none, false)) << i;
  EXPECT_FALSE(reader_.AddColumnSet(11, &none, false));
  EXPECT_TRUE(reader_.AddColumnSet(1, &none, true));  // a clear makes room again
  // After the clear one set is in use, so this refusal comes from the 65 columns and not from a
  // lack of room.
  const ColumnList tooMany = Columns(65);
  EXPECT_FALSE(reader_.AddColumnSet(2, &tooMany, false));
  const ColumnList most = Columns(64);
  EXPECT_TRUE(reader_.AddColumnSet(2, &most, false));

  uint8_t failed = 0;
  StatsReader idle;
  EXPECT_TRUE(idle.Poll(&failed));  // uninitialised: done and failed
  EXPECT_EQ(failed, 1);
  // An initialised reader that was never started answers the same way: done and failed.
  EXPECT_TRUE(reader_.Poll(&failed));
  EXPECT_EQ(failed, 1);
}

TEST_F(ReaderTest, AReadRunsUntilItsBlockCompletes) {
  const uint64_t xuid = 0x1001;
  const ColumnList none = Columns(0);
  ASSERT_TRUE(reader_.SetUsers(&xuid, 1));
  ASSERT_TRUE(reader_.AddColumnSet(300, &none, true));
  ASSERT_TRUE(reader_.Start(0));
  // One start makes the call twice with the same counts: the platform's usual way of asking for
  // the buffer size first and then reading into a buffer of that size.
  EXPECT_EQ(online_.calls, (std::vector<std::string>{"XUserReadStats 1 1", "XUserReadStats 1 1"}));
  uint8_t failed = 0;
  EXPECT_FALSE(reader_.Poll(&failed));
  StatsRow row;
  EXPECT_EQ(reader_.FormatRows(300, &row, 1), 0u);  // nothing while busy

  // The rows must be in the buffer before the block completes, as the reader may look at them from
  // then on. The one row has rank 4 and rating 900.
  FillResults(online_.lastResults, online_.readSize, {{300, {{xuid, 4, 900, "Ann", {}}}}});
  online_.CompleteLast(0, 1);
  EXPECT_TRUE(reader_.Poll(&failed));
  EXPECT_EQ(failed, 0);
  ASSERT_EQ(reader_.FormatRows(300, &row, 1), 1u);
  EXPECT_EQ(row.rating, 900);
  EXPECT_EQ(row.rank, 4u);
  EXPECT_EQ(row.viewId, 300u);
  // A view that is not in the results gives no rows rather than those of another view.
  EXPECT_EQ(reader_.FormatRows(301, &row, 1), 0u);

  // An error drops the results; a start that does not answer 997 leaves it idle.
  ASSERT_TRUE(reader_.Start(0));
  online_.CompleteLast(5);
  EXPECT_TRUE(reader_.Poll(&failed));
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(reader_.FormatRows(300, &row, 1), 0u);
  // Even an immediate 0 counts as a failed start, since no pending block is left to poll.
  online_.answer = 0;
  EXPECT_FALSE(reader_.Start(0));
  EXPECT_FALSE(reader_.busy());
  online_.answer = kErrorIoPending;
  // The answer is pending again, so it is the size of 0 that makes this start fail.
  online_.readSize = 0;
  EXPECT_FALSE(reader_.Start(0));
}

TEST_F(ReaderTest, RowsKeepTheirNamesShortAndTheirColumnsShowable) {
  const uint64_t xuid = 1;
  const ColumnList none = Columns(0);
  reader_.SetUsers(&xuid, 1);
  reader_.AddColumnSet(7, &none, true);
  // Set before the start, with room for the wide row's 72 columns; FillResults is given the same
  // size below.
  online_.readSize = 16384;
  ASSERT_TRUE(reader_.Start(0));
  ResultRow wide{1, 1, 10, "SixteenCharsLong", {}};
  // Ids 0 to 69 are numbers, with a text column after 3 and a binary one after 5. If those two
  // took places, entry 63 would hold id 61; finding id 63 there shows that they are skipped before
  // the limit of 64 is counted.
  for (uint16_t i = 0; i < 70; ++i) {
    wide.columns.push_back(Column(i, online::kDataInt32, i));
    if (i == 3) wide.columns.push_back(Column(900, online::kDataUnicode, 0));
    if (i == 5) wide.columns.push_back(Column(901, online::kDataBinary, 0));
  }
  ResultRow fifteen{
      2,
      2,
      5,
      "FifteenCharName",
      {Column(1, online::kDataDateTime, 1LL << 40), Column(2, online::kDataFloat, 0)}};
  FillResults(online_.lastResults, online_.readSize, {{7, {wide, fifteen}}});
  online_.CompleteLast(0);
  uint8_t failed = 1;
  ASSERT_TRUE(reader_.Poll(&failed));
  std::vector<StatsRow> rows(2);
  ASSERT_EQ(reader_.FormatRows(7, rows.data(), 2), 2u);
  // The sixteenth character is cut to leave room for the terminator, while the fifteen-character
  // name below stays whole.
  EXPECT_EQ(std::u16string(rows[0].name.data()), u"SixteenCharsLon");
  EXPECT_EQ(rows[0].count, 64u);
  EXPECT_EQ(rows[0].values[63].columnId, 63u);  // text and binary columns never show
  EXPECT_EQ(std::u16string(rows[1].name.data()), u"FifteenCharName");
  ASSERT_EQ(rows[1].count, 2u);
  EXPECT_EQ(rows[1].values[0].type, StatsValue::kDateTime);
  // Bit 40 lies above the low 32 bits, so the value survives only if the full 64 bits are copied.
  EXPECT_EQ(rows[1].values[0].value.fileTime, 1ull << 40);
  EXPECT_EQ(rows[1].values[1].type, StatsValue::kFloat);
  EXPECT_EQ(reader_.FormatRows(7, rows.data(), 1), 1u);  // the maximum holds
}

TEST(LeaderboardReaderTest, PagesStartAtRankOneAndNeedRows) {
  RecordingOnline online;
  LeaderboardReader reader;
  reader.Init();
  ColumnList none;
  ASSERT_TRUE(reader.AddColumnSet(300, &none, true));
  // A page of no rows is refused before any request is created, which is why the recorder sees no
  // call.
  EXPECT_FALSE(reader.StartByRank(0, 1, 0));
  EXPECT_EQ(online.Count("ByRank"), 0u);
  // The 9 must be overwritten: without results the total is set to 0, not left as the caller had
  // it.
  uint32_t total = 9;
  StatsRow row;
  EXPECT_EQ(reader.FormatRows(300, &row, 1, &total), 0u);
  EXPECT_EQ(total, 0u);

  ASSERT_TRUE(reader.StartByRank(0, 0, 10));
  // Rank 0 was asked for and is raised to 1, the first rank. The refused start made no call, so
  // this is the first one recorded.
  EXPECT_EQ(online.calls.front(), "ByRank 1 10 1");
  // A new page while one runs cancels the running request first.
  ASSERT_TRUE(reader.StartAroundUser(0, &online.xuids[0], 5));
  EXPECT_EQ(online.Count("XCancelOverlapped"), 1u);
  EXPECT_EQ(online.Count("ByXuid 1001 5 1"), 1u);
  FillResults(online.lastBuffer, online.readSize, {{300, {}}}, 12);
  online.CompleteLast(0);
  uint8_t failed = 1;
  ASSERT_TRUE(reader.Poll(&failed));
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(reader.FormatRows(300, &row, 1, &total), 0u);
  EXPECT_EQ(total, 12u);  // a view with no rows still has its total
  // When the request cannot be created, the start fails too.
  online.createAnswer = 87;
  EXPECT_FALSE(reader.StartByRank(0, 1, 10));
}

TEST(FriendsListTest, OnlyAcceptedFriendsAreGivenInOrder) {
  RecordingOnline online;
  FriendsList list;
  ASSERT_TRUE(list.Init());
  EXPECT_TRUE(list.Poll());  // before any update: done at once
  UserRecord user;
  user.xuid = online.xuids[0];
  user.signInState = kSignedInToLive;
  ASSERT_TRUE(list.Update(user));
  uint64_t out[100];
  EXPECT_EQ(list.GetFriendXuids(out, 100), 0u);  // busy
  EXPECT_FALSE(list.Poll());

  auto* records = static_cast<online::XOnlineFriend*>(online.lastBuffer);
  // The states repeat in threes: accepted, request sent, request received. Of the places 0 to 99
  // the accepted ones are 0, 3, 6 up to 99, which makes 34.
  for (uint32_t i = 0; i < 100; ++i) {
    records[i].xuid = 0x2000 + i;
    records[i].friendState = i % 3 == 1   ? FriendsList::kRequestSent
                             : i % 3 == 2 ? FriendsList::kRequestReceived
                                          : 0;
  }
  online.CompleteLast(0, 100);
  EXPECT_TRUE(list.Poll());
  // The count takes in the pending requests too; GetFriendXuids does the filtering.
  EXPECT_EQ(list.count(), 100u);
  ASSERT_EQ(list.GetFriendXuids(out, 100), 34u);
  EXPECT_EQ(out[1], 0x2003u);
  // The limit counts accepted friends, not records looked at: five of them reach place 12, hence
  // 0x200C.
  EXPECT_EQ(list.GetFriendXuids(out, 5), 5u);
  EXPECT_EQ(out[4], 0x200Cu);

  // A second update while one runs cancels it and starts with an empty list.
  ASSERT_TRUE(list.Update(user));
  ASSERT_TRUE(list.Update(user));
  EXPECT_EQ(online.Count("XCancelOverlapped"), 1u);
  EXPECT_EQ(list.count(), 0u);
  // Refused: another XUID now, a user who is not online, a slot past the four.
  user.xuid = 0x9999;
  EXPECT_FALSE(list.Update(user));
  // The right XUID is put back so that the next refusal rests on the sign-in state alone: a user
  // signed in just on the console has no friends list to read.
  user.xuid = online.xuids[0];
  online.signIn[0] = 1;
  EXPECT_FALSE(list.Update(user));
  user.userIndex = 4;
  EXPECT_FALSE(list.Update(user));
  EXPECT_TRUE(list.Init());  // a second Init keeps the list
}

// The session is never run here; its state is set by hand, as the writer's start depends on it.
// The recorder is declared first and so outlives the writer.
class WriterTest : public ::testing::Test {
 protected:
  WriterTest() {
    // Room for three views and fifteen properties, the properties being shared between the views.
    writer_.Init(3, 15);
    for (uint32_t i = 0; i < 9; ++i)
      values_[i] = {0x10000000u + i, StatsValue::kInt32, {.int32 = 1}};
    session_.state = kStatsSessionStarted;
  }
  RecordingOnline online_;
  StatsWriter writer_;
  StatsSession session_;
  std::array<StatsValue, 9> values_{};
  uint64_t xuid_ = 0x1001;
};

TEST_F(WriterTest, RefusedViewsChangeNothing) {
  ASSERT_TRUE(writer_.AddView(1, values_.data(), 7));
  EXPECT_FALSE(writer_.AddView(2, values_.data(), 0));
  EXPECT_FALSE(writer_.AddView(2, nullptr, 3));
  EXPECT_FALSE(writer_.AddView(2, values_.data(), 9));  // 9 after 7 of 15
  // The refused views took no room: the seven properties of the first view are still the whole
  // content.
  EXPECT_EQ(writer_.viewCount(), 1u);
  EXPECT_EQ(writer_.propertyCount(), 7u);
  // 7 and 7 and 1 make 15, so the views and the properties are both used up after the next two
  // calls.
  ASSERT_TRUE(writer_.AddView(2, values_.data(), 7));
  ASSERT_TRUE(writer_.AddView(3, values_.data(), 1));
  EXPECT_FALSE(writer_.AddView(4, values_.data(), 0));
  EXPECT_FALSE(writer_.AddView(4, values_.data(), 1));  // the fourth view of three

  // A value of a type the platform does not take discards everything collected.
  writer_.Reset();
  ASSERT_TRUE(writer_.AddView(1, values_.data(), 7));
  // The bad value sits in the middle of the second view. Unlike a refusal for lack of room, this
  // one also throws away the first view, which was valid.
  values_[3].type = StatsValue::kNone;
  EXPECT_FALSE(writer_.AddView(2, values_.data(), 7));
  EXPECT_EQ(writer_.viewCount(), 0u);
  EXPECT_EQ(writer_.propertyCount(), 0u);
}

TEST_F(WriterTest, ValuesFillTheirWidth) {
  // Each value carries the same eight bytes whatever its type, so upper bytes copied by mistake
  // would show. On a little-endian machine the first four bytes are the low half, 0x55667788.
  const StatsValue values[] = {
      {1, StatsValue::kInt32, {.int64 = 0x1122334455667788}},
      {2, StatsValue::kFloat, {.int64 = 0x1122334455667788}},
      {3, StatsValue::kDateTime, {.int64 = 0x1122334455667788}},
  };
  ASSERT_TRUE(writer_.AddView(9, values, 3));
  const online::XUserProperty* p = writer_.properties();
  EXPECT_EQ(p[0].value.type, online::kDataInt32);
  EXPECT_EQ(p[0].value.value.int32, 0x55667788);
  EXPECT_EQ(p[0].value.value.int64, 0x55667788);  // only the first four bytes
  EXPECT_EQ(p[1].value.type, online::kDataFloat);
  EXPECT_EQ(p[1].value.value.int64, 0x55667788);
  EXPECT_EQ(p[2].value.type, online::kDataDateTime);
  EXPECT_EQ(p[2].value.value.int64, 0x1122334455667788);
  // The view points into the writer's own property array, not at the caller's values.
  EXPECT_EQ(writer_.views()[0].properties, p);
}

TEST_F(WriterTest, WritesNeedAStartedSessionAndEndThroughPoll) {
  uint8_t failed = 0;
  EXPECT_TRUE(writer_.Poll(&failed));
  EXPECT_EQ(failed, 1);
  EXPECT_FALSE(writer_.Start(&xuid_, &session_));  // no view
  ASSERT_TRUE(writer_.AddView(1, values_.data(), 1));
  // A view is there now, so the session's state is the reason for this refusal.
  session_.state = kStatsSessionCreated;
  EXPECT_FALSE(writer_.Start(&xuid_, &session_));
  session_.state = kStatsSessionStarted;
  online_.answer = 0;
  EXPECT_FALSE(writer_.Start(&xuid_, &session_));
  EXPECT_EQ(writer_.viewCount(), 1u);  // kept for another start
  online_.answer = kErrorIoPending;
  ASSERT_TRUE(writer_.Start(&xuid_, &session_));
  EXPECT_FALSE(writer_.Start(&xuid_, &session_));  // busy
  EXPECT_FALSE(writer_.AddView(2, values_.data(), 1));
  EXPECT_FALSE(writer_.Poll(&failed));
  // Completion empties the writer through Poll, which makes it ready to collect again.
  online_.CompleteLast(0);
  EXPECT_TRUE(writer_.Poll(&failed));
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(writer_.viewCount(), 0u);
  EXPECT_FALSE(writer_.busy());

  ASSERT_TRUE(writer_.AddView(1, values_.data(), 1));
  ASSERT_TRUE(writer_.Start(&xuid_, &session_));
  // A failed write drops its views as well; they are not kept for another try, unlike after a
  // start that was refused.
  online_.CompleteLast(5);
  EXPECT_TRUE(writer_.Poll(&failed));
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(writer_.viewCount(), 0u);
  // Three starts got as far as the call: the one answered with 0 and the two that ran. Those
  // without a view, without a started session or while busy stopped before it.
  EXPECT_EQ(online_.Count("XSessionWriteStats 1001 1"), 3u);

  // Without Init the writer refuses to reset or collect, and its Poll is done at once, so a caller
  // waiting on it does not hang.
  StatsWriter none;
  EXPECT_FALSE(none.Reset());
  EXPECT_FALSE(none.AddView(1, values_.data(), 1));
  EXPECT_TRUE(none.Poll(&failed));
}

// Bits 0 to 10 give ids 1 to 11 and bit 11 gives 13, so 12 is never awarded. 0x801 has bits 0 and
// 11 set and gives 1 and 13. Bit 12 stands for no id, yet a mask with just that bit still makes
// the call, with an empty list.
TEST(AchievementsTest, MaskBitsBecomeAchievementIds) {
  const struct {
    uint32_t mask;
    std::vector<uint32_t> ids;
  } cases[] = {
      {0x801, {1, 13}},
      {0xFFF, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13}},
      {0x1000, {}},
  };
  GameInstance& game = Game();
  for (const auto& c : cases) {
    // A fresh recorder for each case keeps the call count at one.
    RecordingOnline online;
    // The first option is the user index the awards are written for.
    Session().options[0] = 2;
    AwardAchievements(game, c.mask);
    ASSERT_EQ(online.Count("XUserWriteAchievements"), 1u);
    std::vector<uint32_t> ids;
    for (const auto& a : online.achievements) {
      EXPECT_EQ(a.userIndex, 2u);
      ids.push_back(a.achievementId);
    }
    EXPECT_EQ(ids, c.ids) << c.mask;
  }
  RecordingOnline online;
  // The two ways to make no call at all: a user index of 0xFF with a full mask, then a valid user
  // with an empty mask.
  Session().options[0] = 0xFF;
  AwardAchievements(game, 0xFFF);
  Session().options[0] = 0;
  AwardAchievements(game, 0);
  EXPECT_TRUE(online.calls.empty());
}

}  // namespace
}  // namespace game
