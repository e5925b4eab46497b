/*
 * Drives the online service through the calls a game makes and checks the results against the
 * statistics store behind them. Most calls take an overlapped block, answer that they are pending,
 * and are finished by the fixture's worker, so tests wait on the block before reading a buffer.
 * Rows are seeded either straight into the store or through a started session. The file tests
 * close the service, alter the SQLite files on disk and reopen on the same root; the service must
 * be detached from the kernel state and destroyed before its files are touched.
 */
#include "runtime/online/online_service.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>

#include "runtime/achievements/achievement_manager.h"
#include "runtime/kernel/system_api.h"
#include "runtime/kernel/xam_system.h"
#include "tests/runtime/online/online_fixture.h"
#include "tests/support/log_capture.h"

namespace loom::online {
namespace {

using namespace loom::online::testing;
using system::kErrorAccessDenied;
using system::kErrorInsufficientBuffer;
using system::kErrorIoPending;
using system::kErrorNoMoreFiles;
using system::kErrorSuccess;
using system::XOverlapped;

constexpr uint32_t kView = 17;
// The column id is the low 16 bits of the property id: 0x10000008 is written as a property and
// looked up as column 0x0008.
constexpr uint32_t kGradeProperty = 0x10000008;
constexpr uint16_t kGradeColumn = 0x0008;

// Reduces a page to its user ids, so that the order of a board can be compared in one expression.
std::vector<uint64_t> PageXuids(const std::vector<StoredRow>& rows) {
  std::vector<uint64_t> xuids;
  for (const StoredRow& row : rows) xuids.push_back(row.xuid);
  return xuids;
}

class OnlineServiceTest : public OnlineFixture {};

TEST_F(OnlineServiceTest, BoardsKeepEachUsersBestAndRankTiesInWriteOrder) {
  // B and D tie at 200, A and C at 100, and in each pair the earlier writer comes first, giving B,
  // D, A, C. A's later 50 must change neither its rating, its column nor its place.
  Write(0xA, kView, 100, {Int32Property(kGradeProperty, 4)});
  Write(0xB, kView, 200);
  Write(0xC, kView, 100);
  Write(0xA, kView, 50, {Int32Property(kGradeProperty, 1)});  // lower: kept as it was
  Write(0xD, kView, 200);

  const std::vector<StoredRow> page = store().Page(kView, 1, 10);
  EXPECT_EQ(PageXuids(page), (std::vector<uint64_t>{0xB, 0xD, 0xA, 0xC}));
  // Tied users still get ranks of their own, so the ranks run 1, 2, 3, 4 without repeats or gaps.
  for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i].rank, i + 1);
  EXPECT_EQ(store().Total(kView), 4u);
  const auto a = store().Find(kView, 0xA);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->rank, 3u);
  EXPECT_EQ(a->rating, 100);
  ASSERT_NE(a->Column(kGradeColumn), nullptr);
  EXPECT_EQ(a->Column(kGradeColumn)->value.value.int32, 4);

  // A higher rating replaces rating and columns and ranks after the older holders of a tie.
  Write(0xA, kView, 200, {Int32Property(kGradeProperty, 6)});
  // The board is now B, D, A at 200 and C at 100, so two rows from rank 2 are D and A. A's new 200
  // counts as written now, not at its first write.
  EXPECT_EQ(PageXuids(store().Page(kView, 2, 2)), (std::vector<uint64_t>{0xD, 0xA}));
  EXPECT_EQ(store().Find(kView, 0xA)->Column(kGradeColumn)->value.value.int32, 6);
  EXPECT_EQ(store().Page(kView, 0, 1)[0].rank, 1u);  // rank 0 reads as 1
  EXPECT_FALSE(store().Find(kView + 1, 0xA).has_value());
  EXPECT_EQ(store().Total(kView + 1), 0u);
}

TEST_F(OnlineServiceTest, AWriteThatOnlyEqualsTheBestKeepsTheEarlierRow) {
  Write(0xA, kView, 100, {Int32Property(kGradeProperty, 4)});
  Write(0xB, kView, 100);
  // The same rating again: neither the tie's order nor the columns change.
  Write(0xA, kView, 100, {Int32Property(kGradeProperty, 9)});

  // Had the repeated 100 counted as a new write, A would have dropped behind B, and its grade
  // would read 9 instead of 4.
  EXPECT_EQ(PageXuids(store().Page(kView, 1, 10)), (std::vector<uint64_t>{0xA, 0xB}));
  const auto a = store().Find(kView, 0xA);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->rank, 1u);
  EXPECT_EQ(a->rating, 100);
  ASSERT_NE(a->Column(kGradeColumn), nullptr);
  EXPECT_EQ(a->Column(kGradeColumn)->value.value.int32, 4);
  EXPECT_EQ(store().Find(kView, 0xB)->rank, 2u);
}

TEST_F(OnlineServiceTest, AReadGivesOneRowPerUserAndViewWithTheAskedColumnsOnly) {
  Write(0xA, kView, 300, {Int32Property(kGradeProperty, 5), Int32Property(0x10000004, 2)});
  const uint64_t users[] = {0xA, 0xE};
  // One asked column, 0x0099, is not stored, and one stored property, 0x10000004, is not asked
  // for. Neither may appear in the row. Nothing was written to the second view.
  const XUserStatsColumnSet columnSets[] = {ColumnSet(kView, {0x0099, kGradeColumn}),
                                            ColumnSet(kView + 1)};

  uint32_t size = 0;
  // A call without a buffer reports the size needed. It answers at once and needs no block, and
  // the size must agree with StatsReadSize for the same request.
  EXPECT_EQ(XUserReadStats(0, 2, users, 2, columnSets, &size, nullptr, nullptr),
            kErrorInsufficientBuffer);
  ASSERT_EQ(size, StatsReadSize(2, 2, columnSets));
  ExactBuffer buffer(size);
  XOverlapped block;
  ASSERT_EQ(XUserReadStats(0, 2, users, 2, columnSets, &size, buffer.results(), &block),
            kErrorIoPending);
  uint32_t rows = 0;
  ASSERT_EQ(WaitFor(block, &rows), kErrorSuccess);
  // The count covers all views: 2 users times 2 views, including the rows of users without an
  // entry.
  EXPECT_EQ(rows, 4u);

  const XUserStatsReadResults& results = *buffer.results();
  ASSERT_EQ(results.numViews, 2u);
  const XUserStatsView& first = results.views[0];
  EXPECT_EQ(first.viewId, kView);
  EXPECT_EQ(first.totalViewRows, 1u);
  ASSERT_EQ(first.numRows, 2u);
  const XUserStatsRow& a = first.rows[0];
  EXPECT_EQ(a.xuid, 0xAu);
  EXPECT_EQ(a.rank, 1u);
  EXPECT_EQ(a.rating, 300);
  EXPECT_STREQ(a.gamerName.data(), "player");
  ASSERT_EQ(a.numColumns, 1u);  // the column that was asked for and is there
  EXPECT_EQ(a.columns[0].columnId, kGradeColumn);
  EXPECT_EQ(a.columns[0].value.type, kDataInt32);
  EXPECT_EQ(a.columns[0].value.value.int32, 5);
  // A user with no entry still gets a row: rank 0, rating 0, no columns.
  const XUserStatsRow& none = first.rows[1];
  EXPECT_EQ(none.xuid, 0xEu);
  EXPECT_EQ(none.rank, 0u);
  EXPECT_EQ(none.rating, 0);
  EXPECT_EQ(none.numColumns, 0u);
  // A view without entries still carries a row for each asked user.
  ASSERT_EQ(results.views[1].numRows, 2u);
  EXPECT_EQ(results.views[1].rows[0].rank, 0u);
}

TEST_F(OnlineServiceTest, ReadsRefuseBadRequests) {
  const uint64_t users[102] = {};
  XUserStatsColumnSet columnSets[] = {ColumnSet(kView)};
  uint32_t size = 0;
  // 101 users is the most a read takes: 102 and 0 are refused, while 101 gets as far as reporting
  // the size.
  EXPECT_EQ(XUserReadStats(0, 102, users, 1, columnSets, &size, nullptr, nullptr), 87u);
  EXPECT_EQ(XUserReadStats(0, 0, users, 1, columnSets, &size, nullptr, nullptr), 87u);
  EXPECT_EQ(XUserReadStats(0, 101, users, 1, columnSets, &size, nullptr, nullptr),
            kErrorInsufficientBuffer);
  // Only the count is raised, without ids to match, so the request has to be refused on the count
  // alone.
  columnSets[0].numColumnIds = 65;
  EXPECT_EQ(XUserReadStats(0, 1, users, 1, columnSets, &size, nullptr, nullptr), 87u);
}

TEST_F(OnlineServiceTest, PagesByRankAndAroundAUser) {
  // User i has rating i * 10, so the order is reversed: user 10 holds rank 1, user 5 rank 6 and
  // user 1 rank 10.
  for (uint64_t i = 1; i <= 10; ++i) Write(i, kView, static_cast<int64_t>(i) * 10);
  const XUserStatsColumnSet columnSets[] = {ColumnSet(kView)};

  struct Case {
    const char* what;
    bool by_rank;
    uint32_t first_rank;
    uint64_t xuid;
    uint32_t rows;
    std::vector<uint32_t> ranks;
  };
  // Five rows centred on user 5 at rank 6 are ranks 4 to 8. User 10 at rank 1 has nobody above, so
  // the window is moved down to ranks 1 to 5 and keeps its full length. A user without an entry
  // gives an empty page, not an error.
  const Case cases[] = {
      {"rank 0 reads as 1", true, 0, 0, 3, {1, 2, 3}},
      {"the last page is short", true, 9, 0, 3, {9, 10}},
      {"past the end", true, 11, 0, 3, {}},
      {"centred on rank 6", false, 0, 5, 5, {4, 5, 6, 7, 8}},
      {"near the top", false, 0, 10, 5, {1, 2, 3, 4, 5}},
      {"a user with no entry", false, 0, 99, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kernel::object_ref<StatsEnumerator> handle;
    uint32_t size = 0;
    const uint32_t made = c.by_rank ? XUserCreateStatsEnumeratorByRank(0, c.first_rank, c.rows, 1,
                                                                       columnSets, &size, &handle)
                                    : XUserCreateStatsEnumeratorByXuid(0, c.xuid, c.rows, 1,
                                                                       columnSets, &size, &handle);
    ASSERT_EQ(made, kErrorSuccess);
    ExactBuffer buffer(size);
    // A buffer one byte short is refused at once, without a block, and must not use up the page:
    // the next call still delivers it.
    EXPECT_EQ(XEnumerate(handle.get(), buffer.bytes, size - 1, nullptr, nullptr),
              kErrorInsufficientBuffer);
    XOverlapped block;
    ASSERT_EQ(XEnumerate(handle.get(), buffer.bytes, size, nullptr, &block), kErrorIoPending);
    ASSERT_EQ(WaitFor(block), kErrorSuccess);
    const XUserStatsView& view = buffer.results()->views[0];
    // The total counts the whole board, so it is 10 even where the page itself has no rows.
    EXPECT_EQ(view.totalViewRows, 10u);
    std::vector<uint32_t> ranks;
    for (uint32_t i = 0; i < view.numRows; ++i) ranks.push_back(view.rows[i].rank);
    EXPECT_EQ(ranks, c.ranks);
    // An enumerator gives one page. An empty page still succeeds the first time; the end is
    // reported by the second call, and through the block.
    XOverlapped again;
    EXPECT_EQ(XEnumerate(handle.get(), buffer.bytes, size, nullptr, &again), kErrorIoPending);
    EXPECT_EQ(WaitFor(again), kErrorNoMoreFiles);
    kernel::CloseHandle(handle);
  }
  kernel::object_ref<StatsEnumerator> handle;
  uint32_t size = 0;
  // Asking for zero rows is refused, and the handle stays empty.
  EXPECT_EQ(XUserCreateStatsEnumeratorByRank(0, 1, 0, 1, columnSets, &size, &handle), 87u);
  EXPECT_FALSE(handle);
}

// A session from create to end through the blocks, as the game drives it.
class SessionTest : public OnlineServiceTest {
 protected:
  // Finishes one asynchronous call and returns its final status. The call is made while the
  // arguments are evaluated, so the block is already in use when the wait starts. After it
  // returns, the same block may be used for the next step.
  uint32_t Step(uint32_t answer, XOverlapped& block) {
    EXPECT_EQ(answer, kErrorIoPending);
    return WaitFor(block);
  }
  // The nonce, the info and the block are locals that the call is given pointers to, so the wait
  // inside Step has to end before this returns. A failure leaves the check of the returned session
  // to the caller.
  kernel::object_ref<OnlineSession> Create() {
    kernel::object_ref<OnlineSession> session;
    XOverlapped block;
    uint64_t nonce = 0;
    XSessionInfo info;
    EXPECT_EQ(Step(XSessionCreate(0x707, 0, 1, 0, &nonce, &info, &block, &session), block),
              kErrorSuccess);
    return session;
  }
  // Writes one rating for the local user and returns the final status. The property and the view
  // stay on this stack frame until the wait is over, as the call gets only pointers to them.
  uint32_t WriteScore(OnlineSession* session, int64_t score) {
    const XUserProperty property = Int64Property(kRatingPropertyId, score);
    const XSessionViewProperties view{kView, 1, &property};
    XOverlapped block;
    return Step(XSessionWriteStats(session, kernel::kLocalUserXuid, 1, &view, &block), block);
  }
};

TEST_F(SessionTest, StatisticsAreWrittenOnlyWhileTheSessionIsStarted) {
  kernel::object_ref<OnlineSession> session = Create();
  ASSERT_TRUE(session);
  EXPECT_EQ(session->state(), OnlineSession::State::kCreated);
  // Created is not started: the write is accepted as a call, and the refusal arrives through the
  // block.
  EXPECT_EQ(WriteScore(session.get(), 10), kErrorAccessDenied);

  XOverlapped block;
  EXPECT_EQ(
      Step(XSessionJoinRemote(session.get(), 1, &kernel::kLocalUserXuid, nullptr, &block), block),
      kErrorSuccess);
  EXPECT_EQ(Step(XSessionStart(session.get(), 0, &block), block), kErrorSuccess);
  // A session cannot be started twice.
  EXPECT_EQ(Step(XSessionStart(session.get(), 0, &block), block), kErrorAccessDenied);
  EXPECT_EQ(WriteScore(session.get(), 500), kErrorSuccess);
  EXPECT_EQ(Step(XSessionEnd(session.get(), &block), block), kErrorSuccess);
  // 900 would beat 500, so if this write slipped through after the end, the rating read back below
  // would show it.
  EXPECT_EQ(WriteScore(session.get(), 900), kErrorAccessDenied);
  EXPECT_EQ(Step(XSessionDelete(session.get(), &block), block), kErrorSuccess);
  // The reference still keeps the object alive after the delete, so later calls reach it and are
  // refused, a second delete included.
  EXPECT_EQ(Step(XSessionStart(session.get(), 0, &block), block), kErrorAccessDenied);
  EXPECT_EQ(Step(XSessionDelete(session.get(), &block), block), kErrorAccessDenied);

  EXPECT_EQ(store().Find(kView, kernel::kLocalUserXuid)->rating, 500);
  // Deleting the session does not clear its list of members.
  EXPECT_EQ(session->members(), std::vector<uint64_t>{kernel::kLocalUserXuid});

  kernel::object_ref<OnlineSession> other;
  // For a user that does not exist, the creation is pending like any other, fails through the
  // block and leaves the reference empty.
  EXPECT_EQ(Step(XSessionCreate(1, 1, 1, 0, nullptr, nullptr, &block, &other), block),
            kernel::kNoSuchUser);
  EXPECT_FALSE(other);
}

TEST_F(SessionTest, ANameWithSqlTextIsStoredAsText) {
  // The name comes from a source shared outside the fixture, so it is put back below, once the
  // write that uses it has finished.
  kernel::SetUserNameSource([] { return std::string("x'); DROP TABLE stats; --"); });
  kernel::object_ref<OnlineSession> session = Create();
  XOverlapped block;
  // No join comes first: a write for the local user needs only that the session is started.
  ASSERT_EQ(Step(XSessionStart(session.get(), 0, &block), block), kErrorSuccess);
  EXPECT_EQ(WriteScore(session.get(), 42), kErrorSuccess);
  kernel::SetUserNameSource(nullptr);

  // Reading through a new service shows that the name was kept in the file and that the table is
  // still there.
  Reopen();
  const auto row = store().Find(kView, kernel::kLocalUserXuid);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->name, "x'); DROP TABLE stats; --");
  EXPECT_EQ(store().Total(kView), 1u);
  const XUserStatsColumnSet columnSets[] = {ColumnSet(kView)};
  uint32_t size = StatsReadSize(1, 1, columnSets);
  ExactBuffer buffer(size);
  // Without a block the read runs to its end inside the call and returns the final status itself.
  ASSERT_EQ(XUserReadStats(0, 1, &kernel::kLocalUserXuid, 1, columnSets, &size, buffer.results(),
                           nullptr),
            kErrorSuccess);
  // The result row holds a shortened name, its first 15 characters, while the store keeps it
  // whole.
  EXPECT_STREQ(buffer.results()->views[0].rows[0].gamerName.data(), "x'); DROP TABLE");
}

TEST_F(OnlineServiceTest, TheFileIsAWriteAheadLogDatabase) {
  Write(1, kView, 5);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(StatsStorePath(temp_.path(), kTitleId).string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(store().backing(), StatsStore::Backing::kFile);
}

TEST_F(OnlineServiceTest, ADamagedDatabaseIsMovedAsideAndANewerOneLeftAlone) {
  const std::filesystem::path path = StatsStorePath(temp_.path(), kTitleId);
  Write(1, kView, 5);
  // Detach first, so the kernel state holds no pointer to a destroyed service; the reset then lets
  // go of the database before it is overwritten.
  kernel_.set_services({});
  service_.reset();
  {
    // 4096 bytes of 'x' lack the header that a SQLite file starts with, so the file cannot be
    // opened as a database.
    std::ofstream damaged(path, std::ios::binary | std::ios::trunc);
    damaged << std::string(4096, 'x');
  }
  {
    // The capture has to exist before the reopening, because the error is logged while the service
    // opens its store.
    fwk::test::CategoryCapture log("online", spdlog::level::err);
    Reopen();
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_NE(log.Texts().back().find("damaged"), std::string::npos);
  }
  // After the damaged file is moved away, a fresh and empty database takes its place on disk; the
  // store does not fall back to memory.
  EXPECT_EQ(store().backing(), StatsStore::Backing::kFile);
  EXPECT_EQ(store().Total(kView), 0u);
  std::filesystem::path aside = path;
  aside += ".bad";
  std::ifstream kept(aside, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string(4096, 'x'));

  // A later version's file: left as it is, the run keeps its statistics in memory.
  Write(2, kView, 7);
  kernel_.set_services({});
  service_.reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  // The store keeps its format version in user_version, and 2 is newer than it accepts. The
  // service is closed here, so nothing else holds the file.
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  Reopen();
  EXPECT_EQ(store().backing(), StatsStore::Backing::kMemory);
  EXPECT_EQ(store().Total(kView), 0u);
  // Statistics still work for this run, but user 3 lives in memory only, which is why the file is
  // later found with just user 2's row.
  Write(3, kView, 9);
  EXPECT_EQ(store().Total(kView), 1u);
  kernel_.set_services({});
  service_.reset();
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM stats", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);  // only the row written before it became newer
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  // Gives the fixture a running service again.
  Reopen();
}

// Appends to the file name itself, where the / operator would add a new path component: "-wal"
// gives the name SQLite uses for the log of that database.
std::filesystem::path WithSuffix(std::filesystem::path path, const char* suffix) {
  path += suffix;
  return path;
}

// Counts the rows of `view` in the database file `path` alone, opened as a copy without any log
// beside it; -1 when it holds no boards.
int RowsInFileAlone(const std::filesystem::path& path, uint32_t view) {
  // SQLite finds a log by the database's name, so under the new name it finds none, and rows that
  // are still only in the original's log are not counted.
  const std::filesystem::path copy = WithSuffix(path, ".copy");
  std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(copy.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = "SELECT COUNT(*) FROM stats WHERE view = " + std::to_string(view);
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      rows = sqlite3_column_int(stmt, 0);
    }
    // Runs on the failing paths too: finalizing a null statement does nothing, and a failed open
    // can still leave a handle that must be closed.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  std::filesystem::remove(copy);
  return rows;
}

// Closing writes the log into the database file: no -wal or -shm stays, the file alone holds the
// boards, and the closed store refuses what comes after.
TEST_F(OnlineServiceTest, ClosingLeavesTheBoardsInTheFileAlone) {
  const std::filesystem::path path = StatsStorePath(temp_.path(), kTitleId);
  Write(1, kView, 5);
  Write(2, kView, 9);
  // Closes the store but keeps the service, so store() can still be called below. Destroying the
  // service would leave nothing to ask.
  store().Close();
  EXPECT_FALSE(std::filesystem::exists(WithSuffix(path, "-wal")));
  EXPECT_FALSE(std::filesystem::exists(WithSuffix(path, "-shm")));
  EXPECT_EQ(RowsInFileAlone(path, kView), 2);
  // A closed store answers without crashing: the write returns false and the total is 0, though
  // the file holds two rows.
  ViewWrite late{kView, {Int64Property(kRatingPropertyId, 50)}};
  EXPECT_FALSE(store().Write(3, "late", std::span(&late, 1)));
  EXPECT_EQ(store().Total(kView), 0u);
}

// A database damaged again in a later run is kept beside the first copy, with its log under the
// same new name.
TEST_F(OnlineServiceTest, EachDamagedDatabaseIsKeptUnderANameOfItsOwn) {
  const std::filesystem::path path = StatsStorePath(temp_.path(), kTitleId);
  // Each round damages the database that the round before left in place: 'x' ends up under .bad
  // and 'y' under .bad2, so the contents tell which copy is which.
  for (const char fill : {'x', 'y'}) {
    kernel_.set_services({});
    service_.reset();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(4096, fill);
    // The log is written with the same fill, so a log stored beside the wrong database would be
    // noticed.
    std::ofstream(WithSuffix(path, "-wal"), std::ios::binary) << std::string(100, fill);
    fwk::test::CategoryCapture log("online", spdlog::level::err);
    Reopen();
    ASSERT_FALSE(log.Texts().empty());
    // The comma after ".bad" matters: without it the first pattern would also match a message that
    // names ".bad2".
    EXPECT_NE(log.Texts().back().find(fill == 'x' ? "online.sqlite3.bad," : "online.sqlite3.bad2"),
              std::string::npos)
        << log.Texts().back();
    EXPECT_EQ(store().backing(), StatsStore::Backing::kFile);
  }
  EXPECT_EQ(fwk::test::ReadWholeFile(WithSuffix(path, ".bad")), std::string(4096, 'x'));
  EXPECT_EQ(fwk::test::ReadWholeFile(WithSuffix(path, ".bad-wal")), std::string(100, 'x'));
  EXPECT_EQ(fwk::test::ReadWholeFile(WithSuffix(path, ".bad2")), std::string(4096, 'y'));
  EXPECT_EQ(fwk::test::ReadWholeFile(WithSuffix(path, ".bad2-wal")), std::string(100, 'y'));
}

// A log left beside a database that is gone or empty holds results SQLite would throw away with
// the fresh file it makes: it is set aside first, with an error line naming where.
TEST_F(OnlineServiceTest, ALeftoverLogWithoutItsDatabaseIsSetAsideNotLost) {
  const std::filesystem::path path = StatsStorePath(temp_.path(), kTitleId);
  const std::filesystem::path wal = WithSuffix(path, "-wal");
  Write(1, kView, 5);
  ASSERT_TRUE(std::filesystem::is_regular_file(wal));
  // The log is read while the store is still open, because closing moves its rows into the
  // database and removes it. These bytes are put back by hand in each case.
  const std::string log_bytes = fwk::test::ReadWholeFile(wal);
  ASSERT_FALSE(log_bytes.empty());
  struct Case {
    const char* name;
    bool empty_file;
    const char* aside;
  };
  // The second case gets .bad2 because the first has already left a log under .bad, although no
  // database was stored with it.
  const Case cases[] = {
      {"database missing", false, ".bad"},
      {"database empty", true, ".bad2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: close, which removes the real log, then remove the database or leave it
    // empty, and only then restore the log. Closing later would delete the restored one.
    kernel_.set_services({});
    service_.reset();
    std::filesystem::remove(path);
    if (c.empty_file) std::ofstream(path, std::ios::binary).flush();
    std::ofstream(wal, std::ios::binary) << log_bytes;
    fwk::test::CategoryCapture log("online", spdlog::level::err);
    Reopen();
    // Exactly one error line: setting the log aside must not also be reported as a damaged
    // database.
    ASSERT_EQ(log.Texts().size(), 1u);
    EXPECT_NE(log.Texts()[0].find(std::string("online.sqlite3") + c.aside + "-wal"),
              std::string::npos)
        << log.Texts()[0];
    EXPECT_EQ(fwk::test::ReadWholeFile(WithSuffix(path, (std::string(c.aside) + "-wal").c_str())),
              log_bytes);
    // An empty database file is moved together with its log; a missing one leaves only the log
    // under the new name.
    EXPECT_EQ(std::filesystem::exists(WithSuffix(path, c.aside)), c.empty_file);
    EXPECT_EQ(store().backing(), StatsStore::Backing::kFile);
    // The old log must not be replayed into the new database, so the row it holds does not show
    // up.
    EXPECT_EQ(store().Total(kView), 0u);
  }
}

// A file system on which the statistics database may only be read, as a write-protected file or
// read-only media is (the unix file system's own read-only open, not a stand-in for it).
class ReadOnlyDatabaseFiles {
 public:
  // Copies the default file system and registers the copy as the new default, so the store uses it
  // without being told. Only the opening of files differs from the original.
  ReadOnlyDatabaseFiles() : base_(sqlite3_vfs_find(nullptr)), vfs_(*base_) {
    vfs_.zName = "read-only-database";
    vfs_.pAppData = base_;
    vfs_.xOpen = &Open;
    sqlite3_vfs_register(&vfs_, 1);
  }
  // SQLite keeps a pointer to vfs_, so it must be taken out before the object goes, and databases
  // opened through it must be closed by then.
  ~ReadOnlyDatabaseFiles() { sqlite3_vfs_unregister(&vfs_); }
  ReadOnlyDatabaseFiles(const ReadOnlyDatabaseFiles&) = delete;
  ReadOnlyDatabaseFiles& operator=(const ReadOnlyDatabaseFiles&) = delete;

 private:
  // Turns a request to open the main database for writing into a read-only one; logs and other
  // files keep their flags. The create flag has to go as well, since SQLite allows it only
  // together with writing. The original is called with its own structure, not this copy, so that
  // it finds its own pAppData.
  static int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* out_flags) {
    auto* base = static_cast<sqlite3_vfs*>(vfs->pAppData);
    if ((flags & SQLITE_OPEN_MAIN_DB) != 0 && (flags & SQLITE_OPEN_READWRITE) != 0) {
      flags = (flags & ~(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_READONLY;
    }
    return base->xOpen(base, name, file, flags, out_flags);
  }

  // Has to stay declared before vfs_: members are initialised in this order, and vfs_ is copied
  // from what base_ points to.
  sqlite3_vfs* base_;
  sqlite3_vfs vfs_;
};

// A database the process may not write still shows its boards; every write fails, said once.
TEST_F(OnlineServiceTest, AReadOnlyDatabaseShowsItsBoards) {
  Write(1, kView, 5);
  Write(2, kView, 9);
  // The boards are written and closed with the normal file system; the read-only one is installed
  // only for the reopening.
  kernel_.set_services({});
  service_.reset();
  ReadOnlyDatabaseFiles read_only;
  Reopen();
  EXPECT_EQ(store().backing(), StatsStore::Backing::kFile);
  EXPECT_TRUE(store().read_only());
  EXPECT_EQ(store().Total(kView), 2u);
  const auto best = store().Find(kView, 2);
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->rank, 1u);
  EXPECT_EQ(best->rating, 9);
  // Started after the reopening, so the one line counted below comes from the writes alone: the
  // first failure is logged, the second only returned.
  fwk::test::CategoryCapture log("online", spdlog::level::err);
  ViewWrite write{kView, {Int64Property(kRatingPropertyId, 50)}};
  EXPECT_FALSE(store().Write(3, "player", std::span(&write, 1)));
  EXPECT_FALSE(store().Write(3, "player", std::span(&write, 1)));
  EXPECT_EQ(log.Texts().size(), 1u);
  EXPECT_EQ(store().Total(kView), 2u);
  // The service is closed here because read_only is destroyed at the end of this body, before the
  // fixture's members, and the database was opened through it.
  kernel_.set_services({});
  service_.reset();
}

TEST_F(OnlineServiceTest, AReadCancelledAndFreedAtOnceNeverTouchesItsBuffer) {
  for (uint64_t i = 1; i <= 20; ++i) Write(i, kView, static_cast<int64_t>(i));
  // 100 users in 3 views make 300 rows, though only users 1 to 20 have an entry, and only in the
  // first view.
  std::vector<uint64_t> users(100);
  for (size_t i = 0; i < users.size(); ++i) users[i] = i + 1;
  const XUserStatsColumnSet columnSets[] = {ColumnSet(kView), ColumnSet(kView + 1),
                                            ColumnSet(kView + 2)};
  const uint32_t size = StatsReadSize(100, 3, columnSets);
  // Whether the cancel comes before, during or after the worker's read depends on timing, so it is
  // tried 20 times.
  for (int round = 0; round < 20; ++round) {
    // Buffer and block are on the heap, so that a late write by the worker lands in freed memory,
    // where a sanitizer reports it.
    auto buffer = std::make_unique<ExactBuffer>(size);
    auto block = std::make_unique<XOverlapped>();
    uint32_t given = size;
    ASSERT_EQ(
        XUserReadStats(0, 100, users.data(), 3, columnSets, &given, buffer->results(), block.get()),
        kErrorIoPending);
    // Cancelling must not return while the worker can still use the block or the buffer; the
    // status is therefore final here, and both may be freed at once.
    EXPECT_EQ(system::XCancelOverlapped(block.get()), kErrorSuccess);
    EXPECT_NE(block->status.load(), kErrorIoPending);
    buffer.reset();
    block.reset();
  }
}

TEST_F(OnlineServiceTest, FriendsEnumerationsGiveNoRecords) {
  kernel::object_ref<FriendsEnumerator> handle;
  uint32_t size = 0;
  ASSERT_EQ(XFriendsCreateEnumerator(0, 0, 100, &size, &handle), kErrorSuccess);
  EXPECT_EQ(size, 100 * sizeof(XOnlineFriend));
  std::vector<XOnlineFriend> friends(100);
  XOverlapped block;
  // An empty list behaves like an empty page of a board: the first call succeeds with a count of
  // 0, and only the second reports the end.
  ASSERT_EQ(XEnumerate(handle.get(), friends.data(), size, nullptr, &block), kErrorIoPending);
  uint32_t count = 7;
  EXPECT_EQ(WaitFor(block, &count), kErrorSuccess);
  EXPECT_EQ(count, 0u);
  XOverlapped again;
  ASSERT_EQ(XEnumerate(handle.get(), friends.data(), size, nullptr, &again), kErrorIoPending);
  EXPECT_EQ(WaitFor(again), kErrorNoMoreFiles);
  kernel::object_ref<FriendsEnumerator> none;
  // User 1 does not exist, and 101 records is one over the accepted 100; both are refused by the
  // call itself, before there is anything to wait for.
  EXPECT_EQ(XFriendsCreateEnumerator(1, 0, 100, &size, &none), kernel::kNoSuchUser);
  EXPECT_EQ(XFriendsCreateEnumerator(0, 0, 101, &size, &none), 87u);
}

TEST_F(OnlineServiceTest, AchievementWritesReachTheTitlesManager) {
  achievements::AchievementManager manager(temp_.path(), kTitleId);
  // Detached first because the assignment below destroys the old service, to which the kernel
  // state would still point. The new one is built before that happens, so for a moment both exist
  // on the same root.
  kernel_.set_services({});
  service_ = std::make_unique<OnlineService>(temp_.path(), kTitleId, &manager);
  Install();
  const XUserAchievement records[] = {{0, 1}, {0, 13}};
  XOverlapped block;
  ASSERT_EQ(XUserWriteAchievements(2, records, &block), kErrorIoPending);
  EXPECT_EQ(WaitFor(block), kErrorSuccess);
  EXPECT_TRUE(manager.IsUnlocked(1));
  EXPECT_TRUE(manager.IsUnlocked(13));
  // A neighbouring id stays locked, so just the listed records were unlocked.
  EXPECT_FALSE(manager.IsUnlocked(12));
  XOverlapped empty;
  // No records and a null pointer is a valid request that still completes through its block.
  ASSERT_EQ(XUserWriteAchievements(0, nullptr, &empty), kErrorIoPending);
  EXPECT_EQ(WaitFor(empty), kErrorSuccess);
  // The manager is a local that dies with this body, before the fixture's members, so the service
  // holding its pointer is destroyed first.
  kernel_.set_services({});
  service_.reset();
}

}  // namespace
}  // namespace loom::online
