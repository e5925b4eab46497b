// The song statistics: a group's ratings for the active player's own user into its best scores.
#include "game/online/song_stats.h"

#include <gtest/gtest.h>

#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "tests/game/online/recording_online.h"

namespace game {
namespace {

using testing::FillResults;
using testing::RecordingOnline;
using testing::ResultRow;

// The constructor gives this id to user 0, and Answer writes it into the rows it makes.
constexpr uint64_t kXuid = 0x1001;

// Two groups: index 0 (id 0, songs 3 and 4), index 1 (id 7, song 9).
class SongStatsTest : public ::testing::Test {
 protected:
  // Players 0 and 1 own users 0 and 1, but only user 0 is signed in to Live. A test that makes
  // player 1 active has to sign user 1 in itself, or no read is issued.
  SongStatsTest() {
    AddGroup(0, {3, 4});
    AddGroup(7, {9});
    for (PlayerRecord& record : PlayerRecords()) record = PlayerRecord{};
    PlayerRecords()[0].userIndex = 0;
    PlayerRecords()[1].userIndex = 1;
    ProfileJobState().activePlayer = 0;
    Session().onePlayerVariant = 0;
    Game().userRecords = {};
    Game().userRecords[0].xuid = kXuid;
    Game().userRecords[0].signInState = kSignedInToLive;
  }
  ~SongStatsTest() override {
    Catalogue().RemoveGroup(0);
    Catalogue().RemoveGroup(7);
    Game().userRecords = {};
  }
  // ASSERT_TRUE returns from the function it stands in, so it needs a void helper and cannot be
  // used directly in a constructor.
  void AddGroup(int32_t id, std::vector<int32_t> songIds) {
    auto* group = new SongGroup;
    group->id = id;
    ASSERT_TRUE(Catalogue().InsertGroup(group));
    for (int32_t songId : songIds) {
      auto* song = new Song;
      song->id = songId;
      song->group = group;
      for (int v = 0; v < 2; ++v) {
        // The view id encodes variant, song and difficulty: song 4, variant 0, difficulty 2 gives
        // 1000 + 40 + 2 = 1042, and variant 1 of the same gives 2042.
        for (int d = 0; d < 3; ++d) song->viewIds[v][d] = 1000 * (v + 1) + songId * 10 + d;
      }
      ASSERT_TRUE(Catalogue().InsertSong(song));
      group->AddSong(song);
    }
  }
  uint64_t Best(int player, int variant, int song, int difficulty) {
    // Each variant has a block of 35 song rows, so song 9 of variant 1 is row 44.
    return PlayerRecords()[player].bestScores[variant * 35 + song][difficulty];
  }
  uint8_t Flag(int player, int variant, int group, int difficulty) {
    // The group here is the catalogue index, not the id: the group with id 7 is read at 1.
    return PlayerRecords()[player].songStatsSyncFlags[variant][group][difficulty];
  }
  // Completes the pending read with these (view, rating) rows.
  void Answer(std::vector<std::pair<uint32_t, int64_t>> rows, uint32_t status = 0) {
    std::vector<std::pair<uint32_t, std::vector<ResultRow>>> views;
    for (const auto& [view, rating] : rows)
      views.push_back({view, {{kXuid, 1, rating, "Ann", {}}}});
    // The rows must be in the read's buffer before it completes, because the next poll takes them
    // from there.
    FillResults(online_.lastResults, online_.readSize, views);
    online_.CompleteLast(status);
  }
  RecordingOnline online_;
  SongStatsReader reader_;
};

TEST_F(SongStatsTest, AGroupsRatingsBecomeTheBestsAndMarkItSynchronised) {
  // Row 3 is variant 0, song 3, the same cell that Best(0, 0, 3, 2) reads.
  PlayerRecords()[0].bestScores[3 * 1][2] = 5000;  // a lower rating still replaces it
  RequestSongStats(reader_, 0, 2);
  ASSERT_EQ(reader_.pending, 1);
  // One request issues the call twice, so later counts go up in twos.
  EXPECT_EQ(online_.calls, (std::vector<std::string>{"XUserReadStats 1 2", "XUserReadStats 1 2"}));
  RequestSongStats(reader_, 1, 0);  // ignored while one is pending
  EXPECT_EQ(reader_.group, 0u);
  PollSongStats(reader_);
  EXPECT_EQ(reader_.pending, 1);
  Answer({{1032, 700}, {1042, 800}});
  PollSongStats(reader_);
  EXPECT_EQ(reader_.pending, 0);
  EXPECT_EQ(Best(0, 0, 3, 2), 700u);
  EXPECT_EQ(Best(0, 0, 4, 2), 800u);
  EXPECT_EQ(Flag(0, 0, 0, 2), 1);
  // Synchronised: asked no more; another difficulty or variant still is.
  online_.calls.clear();
  RequestSongStats(reader_, 0, 2);
  EXPECT_EQ(reader_.pending, 0);
  Session().onePlayerVariant = 1;
  RequestSongStats(reader_, 0, 2);
  EXPECT_EQ(reader_.pending, 1);
  // The calls were cleared above, so these two belong to the variant 1 request alone and the
  // synchronised one made none.
  EXPECT_EQ(online_.Count("XUserReadStats"), 2u);
}

TEST_F(SongStatsTest, AMissingRowLeavesTheGroupUnsynchronised) {
  RequestSongStats(reader_, 0, 1);
  // Only song 3 is answered and view 1041 for song 4 is left out. The rating that came is kept,
  // but the flag needs the whole group.
  Answer({{1031, 90}});
  PollSongStats(reader_);
  EXPECT_EQ(Best(0, 0, 3, 1), 90u);
  EXPECT_EQ(Flag(0, 0, 0, 1), 0);
  // A failed read changes nothing.
  RequestSongStats(reader_, 1, 1);
  // The row is filled in although the status is an error, so a best of 0 shows that the rating was
  // not taken.
  Answer({{1091, 60}}, 5);
  PollSongStats(reader_);
  EXPECT_EQ(Best(0, 0, 9, 1), 0u);
  EXPECT_EQ(Flag(0, 0, 1, 1), 0);
}

TEST_F(SongStatsTest, NothingIsAskedWithoutAGroupADifficultyOrAUser) {
  const struct {
    const char* what;
    uint32_t group;
    uint32_t difficulty;
    void (*arrange)();
  } cases[] = {
      {"group 5", 5, 0, [] {}},
      {"difficulty 3", 0, 3, [] {}},
      {"no such group", 3, 0, [] {}},
      {"the user is signed in locally", 0, 0, [] { Game().userRecords[0].signInState = 1; }},
      {"the player has no user", 0, 0, [] { PlayerRecords()[0].userIndex = -1; }},
      // The active player's own user, never the first one online.
      {"player two's user is signed out", 0, 0, [] { ProfileJobState().activePlayer = 1; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    RequestSongStats(reader_, c.group, c.difficulty);
    EXPECT_EQ(reader_.pending, 0);
    // A refusal comes before the first of the two calls.
    EXPECT_EQ(online_.Count("XUserReadStats"), 0u);
  }
}

TEST_F(SongStatsTest, ThePlayerAndVariantAreThoseOfTheRequest) {
  ProfileJobState().activePlayer = 1;
  Game().userRecords[1].xuid = 0x1002;
  Game().userRecords[1].signInState = kSignedInToLive;
  RequestSongStats(reader_, 1, 0);
  ASSERT_EQ(reader_.pending, 1);
  // Player and variant change while the read is in flight. The answer must still land at player 1,
  // variant 0, as they were when it was requested.
  ProfileJobState().activePlayer = 0;
  Session().onePlayerVariant = 1;
  Answer({{1090, 321}});
  PollSongStats(reader_);
  EXPECT_EQ(Best(1, 0, 9, 0), 321u);
  EXPECT_EQ(Flag(1, 0, 1, 0), 1);
  EXPECT_EQ(Best(0, 0, 9, 0), 0u);
  EXPECT_EQ(Best(1, 1, 9, 0), 0u);
}

}  // namespace
}  // namespace game
