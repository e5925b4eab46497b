// A best score across a restart: one process runs a statistics session to started, writes a
// song's result through WriteSongStats and ends the session; a second process on the same user
// data root reads the song statistics and finds the best score and the group's sync flag. Both
// run the real online service with its worker; the processes are this test binary again.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/audio/music_stream.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_results.h"
#include "game/flow/tuning_block.h"
#include "game/module_data.h"
#include "game/online/online_services.h"
#include "game/online/player_record.h"
#include "game/online/song_catalogue.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/online/online_service.h"
#include "runtime/system/service_worker.h"
#include "tests/support/temp_folder.h"

namespace game {
namespace {

namespace fs = std::filesystem;
namespace sys = loom::system;

constexpr const char* kRootVariable = "FWK_ONLINE_PERSISTENCE_ROOT";
constexpr int32_t kSongId = 6;
constexpr int32_t kLevel = 1;
constexpr int64_t kScore = 123456;
constexpr int32_t kSongView = 612;
constexpr int32_t kGroupView = 512;
constexpr uint32_t kTitle = 0x4E4D2017u;

// The service of one process on the root, with the catalogue of one song.
class OnlineProcess {
 public:
  explicit OnlineProcess(const fs::path& root) : service_(root, kTitle, nullptr) {
    md::LoadSynthetic();
    kernel_.set_services({.service_worker = &worker_, .online = &service_});
    kernel_.MakeCurrent();
    auto* group = new SongGroup;
    group->id = 4;  // not its place in the catalogue: the flags go by the place
    group->viewIds[0][kLevel] = kGroupView;
    Catalogue().InsertGroup(group);
    auto* song = new Song;
    song->id = kSongId;
    song->baseName = "Persist";
    song->group = group;
    song->viewIds[0][kLevel] = kSongView;
    Catalogue().InsertSong(song);
    group->AddSong(song);
    for (PlayerRecord& record : PlayerRecords()) record = PlayerRecord{};
    PlayerRecords()[0].userIndex = 0;
    ProfileJobState().activePlayer = 0;
    GameInstance& game = Game();
    game.userRecords = {};
    game.userRecords[0].xuid = loom::kernel::kLocalUserXuid;
    game.userRecords[0].signInState = kSignedInToLive;
    SessionSettings& session = Session();
    session.onePlayerVariant = 0;
    session.playerCount = 1;
    session.levelIndex = kLevel;
    Tuning() = TuningBlock{};
  }
  ~OnlineProcess() {
    Catalogue().RemoveGroup(4);
    kernel_.set_services({});
  }
  // Returns once every request accepted so far has completed: the worker runs them in order.
  void Drain() {
    sys::XOverlapped marker;
    worker_.Submit(&marker, [] { return sys::Completion{}; });
    sys::XGetOverlappedResult(&marker, nullptr, true);
  }
  void UpdateUntil(StatsSession& session, uint32_t state) {
    for (int i = 0; i < 16 && session.state != state; ++i) {
      session.Update();
      Drain();
    }
    ASSERT_EQ(session.state, state);
  }

 private:
  sys::ServiceWorker worker_;
  loom::online::OnlineService service_;
  loom::kernel::KernelState kernel_;
};

TEST(OnlinePersistenceChild, WriteABest) {
  const char* root = std::getenv(kRootVariable);
  if (root == nullptr) GTEST_SKIP() << "started by OnlinePersistenceTest only";
  OnlineProcess process(root);
  GameInstance& game = Game();
  game.statsSession = std::make_unique<StatsSession>();
  game.statsWriter = std::make_unique<StatsWriter>();
  game.musicStream = std::make_unique<MusicStream>();
  game.musicStream->trackName = "Persist";
  StatsSession& session = *game.statsSession;
  ASSERT_TRUE(session.Init(4, 10, 5));
  ASSERT_TRUE(game.statsWriter->Init(3, 15));
  const SessionUserSetting settings[] = {SessionUserSetting::Context(0x800B, 0),
                                         SessionUserSetting::Context(0x800A, 1)};
  ASSERT_TRUE(session.Begin(0, 0x1C7, settings, 2, 1, 0));
  process.UpdateUntil(session, kStatsSessionCreated);
  ASSERT_TRUE(session.RequestJoin(&game.userRecords[0].xuid, 1));
  ASSERT_TRUE(session.RequestStart());
  process.UpdateUntil(session, kStatsSessionStarted);

  // A new best of a synchronised group, as the results leave it.
  PlayerRecord& record = PlayerRecords()[0];
  record.songStatsSyncFlags[0][0][kLevel] = 1;
  record.bestScores[kSongId][kLevel] = kScore;
  record.newBest = 1;
  Session().score[0] = kScore;
  ASSERT_EQ(WriteSongStats(game), 1);
  process.Drain();
  uint8_t failed = 1;
  ASSERT_TRUE(game.statsWriter->Poll(&failed));
  EXPECT_EQ(failed, 0);
  ASSERT_TRUE(session.RequestEnd());
  process.UpdateUntil(session, kStatsSessionCreated);
  session.Delete();
  process.Drain();
  session.Update();
  game.statsWriter.reset();
  game.statsSession.reset();
  game.musicStream.reset();
}

TEST(OnlinePersistenceChild, ReadTheBest) {
  const char* root = std::getenv(kRootVariable);
  if (root == nullptr) GTEST_SKIP() << "started by OnlinePersistenceTest only";
  OnlineProcess process(root);
  SongStatsReader reader;
  RequestSongStats(reader, 0, kLevel);
  ASSERT_EQ(reader.pending, 1);
  process.Drain();
  PollSongStats(reader);
  EXPECT_EQ(reader.pending, 0);
  const PlayerRecord& record = PlayerRecords()[0];
  EXPECT_EQ(record.bestScores[kSongId][kLevel], static_cast<uint64_t>(kScore));
  EXPECT_EQ(record.songStatsSyncFlags[0][0][kLevel], 1);
}

// The database's write lock held by another program: the write is accepted at once and polled
// as pending, and completes once the lock is let go.
TEST(OnlinePersistenceTest, AWriteWaitingForTheDatabaseNeverHoldsTheCaller) {
  fwk::test::TempFolder temp;
  OnlineProcess process(temp.path());
  StatsSession session;
  ASSERT_TRUE(session.Init(4, 10, 5));
  ASSERT_TRUE(session.Begin(0, 0x1C7, nullptr, 0, 1, 0));
  process.UpdateUntil(session, kStatsSessionCreated);
  ASSERT_TRUE(session.RequestStart());
  process.UpdateUntil(session, kStatsSessionStarted);

  sqlite3* other = nullptr;
  ASSERT_EQ(
      sqlite3_open(loom::online::StatsStorePath(temp.path(), kTitle).string().c_str(), &other),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  StatsWriter writer;
  ASSERT_TRUE(writer.Init(3, 15));
  const StatsValue score{loom::online::kRatingPropertyId, StatsValue::kInt64, {.int64 = 77}};
  ASSERT_TRUE(writer.AddView(kSongView, &score, 1));
  const uint64_t xuid = loom::kernel::kLocalUserXuid;
  ASSERT_TRUE(writer.Start(&xuid, &session));
  uint8_t failed = 0;
  EXPECT_FALSE(writer.Poll(&failed));
  EXPECT_FALSE(writer.Poll(&failed));
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  process.Drain();
  ASSERT_TRUE(writer.Poll(&failed));
  EXPECT_EQ(failed, 0);
}

// Runs one child case on the root; true when it passed.
bool RunChild(const fs::path& root, const char* test) {
  const pid_t child = fork();
  if (child == 0) {
    setenv(kRootVariable, root.c_str(), 1);
    const std::string filter = std::string("--gtest_filter=OnlinePersistenceChild.") + test;
    execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(OnlinePersistenceTest, ABestWrittenInOneProcessIsReadInTheNext) {
  fwk::test::TempFolder temp;
  ASSERT_TRUE(RunChild(temp.path(), "WriteABest"));
  ASSERT_TRUE(fs::exists(loom::online::StatsStorePath(temp.path(), kTitle)));
  EXPECT_TRUE(RunChild(temp.path(), "ReadTheBest"));
}

}  // namespace
}  // namespace game
