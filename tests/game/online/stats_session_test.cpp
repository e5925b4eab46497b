// The statistics session's state machine against a recorder of the session calls.
#include "game/online/stats_session.h"

#include <gtest/gtest.h>

#include "tests/game/online/recording_online.h"

namespace game {
namespace {

using loom::system::kErrorIoPending;
using testing::RecordingOnline;

class StatsSessionTest : public ::testing::Test {
 protected:
  StatsSessionTest() { session_.Init(4, 10, 5); }
  bool Begin(uint32_t flags = 0x1C7, uint32_t publicSlots = 1, uint32_t privateSlots = 0,
             uint8_t user = 0) {
    const SessionUserSetting settings[] = {SessionUserSetting::Context(0x800B, 0),
                                           SessionUserSetting::Context(0x800A, 1)};
    return session_.Begin(user, flags, settings, 2, publicSlots, privateSlots);
  }
  // Runs Update and completes the request it issued with `status`.
  void Step(uint32_t status = 0) {
    const size_t before = online_.pending.size();
    session_.Update();
    if (online_.pending.size() > before) online_.CompleteLast(status);
  }
  // Deletes the session and lets the service finish the deletion at once.
  void DeleteNow() {
    session_.Delete();
    if (session_.pendingDeletes.count != 0) online_.CompleteLast(0);
  }
  void ToCreated() {
    ASSERT_TRUE(Begin());
    Step();
    session_.Update();
    ASSERT_EQ(session_.state, kStatsSessionCreated);
  }
  RecordingOnline online_;
  StatsSession session_;
  uint64_t xuid_ = 0x1001;
};

TEST_F(StatsSessionTest, BeginRefusesAndChangesNothing) {
  StatsSession none;
  EXPECT_FALSE(none.Begin(0, 0x1C7, nullptr, 0, 1, 0));
  const struct {
    const char* what;
    uint32_t flags;
    uint32_t publicSlots;
    uint32_t privateSlots;
    uint8_t user;
  } cases[] = {{"no flags", 0, 1, 0, 0},
               {"no slots", 0x1C7, 0, 0, 0},
               {"over the bound", 0x1C7, 3, 2, 0},
               {"user 4", 0x1C7, 1, 0, 4},
               {"signed out", 0x1C7, 1, 0, 1}};
  for (const auto& c : cases) {
    EXPECT_FALSE(Begin(c.flags, c.publicSlots, c.privateSlots, c.user)) << c.what;
    EXPECT_EQ(session_.state, kStatsSessionIdle) << c.what;
  }
  EXPECT_TRUE(online_.calls.empty());
  ASSERT_TRUE(Begin());
  EXPECT_FALSE(Begin());  // not idle
  EXPECT_EQ(online_.calls,
            (std::vector<std::string>{"XUserSetContext 0 800B 0", "XUserSetContext 0 800A 1"}));
}

TEST_F(StatsSessionTest, SettingsAndFlagsReachThePlatformInItsForm) {
  EXPECT_EQ(StatsSession::PlatformFlags(0x1C7), 0x707u);
  EXPECT_EQ(StatsSession::PlatformFlags(0x40), 0x100u);
  EXPECT_EQ(StatsSession::PlatformFlags(0xFE00), 0u);

  StatsValue none;
  EXPECT_TRUE(session_.ApplyUserSetting(0, SessionUserSetting::Property(none)));
  StatsValue date{0x70000001, StatsValue::kDateTime, {.int64 = 1}};
  EXPECT_FALSE(session_.ApplyUserSetting(0, SessionUserSetting::Property(date)));
  StatsValue score{0x20000001, StatsValue::kInt64, {.int64 = 5}};
  EXPECT_TRUE(session_.ApplyUserSetting(0, SessionUserSetting::Property(score)));
  EXPECT_EQ(online_.calls, std::vector<std::string>{"XUserSetProperty 0 20000001 8"});
  EXPECT_FALSE(session_.ApplyUserSetting(2, SessionUserSetting::Property(score)));

  // Without the host bit the session information is passed on as it is.
  session_.info.bytes.fill(7);
  ASSERT_TRUE(Begin(0x1C6));
  EXPECT_EQ(session_.info.bytes[59], 7);
  session_.Delete();
  ASSERT_TRUE(Begin(0x1C7));
  EXPECT_EQ(session_.info.bytes[59], 0);
  session_.Update();
  EXPECT_EQ(online_.lastCreateFlags, 0x707u);
}

TEST_F(StatsSessionTest, RequestsRunOneAtATimeAndTheStateFollowsCompletions) {
  ASSERT_TRUE(Begin());
  EXPECT_EQ(session_.state, kStatsSessionCreating);
  EXPECT_FALSE(session_.RequestJoin(&xuid_, 1));  // the create has not completed
  EXPECT_FALSE(session_.RequestStart());
  Step();
  EXPECT_EQ(session_.state, kStatsSessionCreating);
  session_.Update();
  EXPECT_EQ(session_.state, kStatsSessionCreated);
  const uint64_t zero = 0;
  EXPECT_FALSE(session_.RequestJoin(&zero, 1));
  ASSERT_TRUE(session_.RequestJoin(&xuid_, 1));
  ASSERT_TRUE(session_.RequestStart());
  ASSERT_TRUE(session_.RequestEnd());
  Step();  // the join is issued
  EXPECT_EQ(online_.calls.back(), "XSessionJoinRemote 1 1001 0");
  Step();  // join completes, start issued
  EXPECT_EQ(session_.state, kStatsSessionCreated);
  Step();  // start completes, end issued
  EXPECT_EQ(session_.state, kStatsSessionStarted);
  session_.Update();  // end completes
  EXPECT_EQ(session_.state, kStatsSessionCreated);
  EXPECT_EQ(session_.freeRequests.count, 10u);
}

TEST_F(StatsSessionTest, FailuresStopTheQueue) {
  ToCreated();
  ASSERT_TRUE(session_.RequestJoin(&xuid_, 1));
  ASSERT_TRUE(session_.RequestStart());
  Step(5);  // the join fails
  EXPECT_FALSE(session_.Update());
  EXPECT_EQ(session_.state, kStatsSessionFailed);
  EXPECT_EQ(session_.queue.count, 0u);
  EXPECT_FALSE(session_.RequestStart());
  DeleteNow();

  ToCreated();
  ASSERT_TRUE(session_.RequestStart());
  online_.answer = 5;  // the start cannot be issued
  EXPECT_FALSE(session_.Update());
  EXPECT_EQ(session_.state, kStatsSessionFailed);
  ASSERT_EQ(session_.queue.count, 1u);
  EXPECT_EQ(session_.queue.head->kind, SessionRequestKind::kStart);
  EXPECT_EQ(session_.queue.head->issued, 0);
  online_.answer = kErrorIoPending;
  DeleteNow();

  // An exhausted pool fails the session.
  ToCreated();
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(session_.RequestStart());
  EXPECT_FALSE(session_.RequestJoin(&xuid_, 1));
  EXPECT_EQ(session_.state, kStatsSessionFailed);
}

TEST_F(StatsSessionTest, DeletingRunsBesideTheQueue) {
  // While the create is in flight: cancelled, no delete request used.
  ASSERT_TRUE(Begin());
  session_.Update();
  session_.Delete();
  EXPECT_EQ(online_.Count("XCancelOverlapped"), 1u);
  EXPECT_EQ(online_.Count("XSessionDelete"), 0u);
  EXPECT_FALSE(session_.handle);
  EXPECT_EQ(session_.state, kStatsSessionIdle);
  online_.pending.clear();

  // After it: one delete request, its handle kept until the deletion completes; a session begun
  // meanwhile waits with its create.
  ToCreated();
  session_.Delete();
  ASSERT_EQ(session_.pendingDeletes.count, 1u);
  EXPECT_TRUE(session_.pendingDeletes.head->deleting);
  ASSERT_TRUE(Begin());
  session_.Update();
  EXPECT_EQ(online_.Count("XSessionCreate"), 2u);  // not issued yet
  online_.CompleteLast(0);                         // the deletion completes
  session_.Update();
  EXPECT_EQ(session_.pendingDeletes.count, 0u);
  EXPECT_EQ(session_.freeDeletes.count, 5u);
  EXPECT_EQ(online_.Count("XSessionCreate"), 3u);
  EXPECT_EQ(session_.state, kStatsSessionCreating);

  StatsSession idle;
  idle.Delete();
  idle.Init(4, 0, 0);
  idle.Delete();
  EXPECT_EQ(idle.requestPoolSize, 32u);
}

}  // namespace
}  // namespace game
