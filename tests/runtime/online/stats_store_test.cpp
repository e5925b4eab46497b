#include "runtime/online/stats_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/runtime/online/online_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

// Its own namespace: the folder's cases are compiled together.
namespace loom::online::stats_store_cases {
namespace {

using namespace loom::online::testing;

constexpr uint32_t kBoard = 249;
constexpr uint64_t kPlayer = 0xE000000000000001ull;

// A disk that fills: SQLite's own file layer, with every write to a database or its log refused
// as a full disk refuses it while `full` is set. The shared-memory index is left alone.
std::atomic<bool> full{false};
// What a refused write answers: SQLITE_FULL is SQLite's answer to ENOSPC; a write past the
// file-size limit (EFBIG) it answers as an I/O error.
std::atomic<int> refusal{SQLITE_FULL};

struct RefusingFile {
  sqlite3_file base;
  sqlite3_file* real;
};

sqlite3_vfs* RealVfs() {
  static sqlite3_vfs* const real = sqlite3_vfs_find(nullptr);
  return real;
}

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<RefusingFile*>(file)->real; }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), data, amount, offset);
}
int Write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  if (full) return refusal;
  return Real(f)->pMethods->xWrite(Real(f), data, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int remove) { return Real(f)->pMethods->xShmUnmap(Real(f), remove); }

// Version 2 of the methods: no memory-mapped reads, which would pass the refused writes by.
const sqlite3_io_methods kRefusingMethods = {2,
                                             Close,
                                             Read,
                                             Write,
                                             Truncate,
                                             Sync,
                                             FileSize,
                                             Lock,
                                             Unlock,
                                             CheckReservedLock,
                                             FileControl,
                                             SectorSize,
                                             DeviceCharacteristics,
                                             ShmMap,
                                             ShmLock,
                                             ShmBarrier,
                                             ShmUnmap,
                                             nullptr,
                                             nullptr};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* own = reinterpret_cast<RefusingFile*>(file);
  own->real = reinterpret_cast<sqlite3_file*>(own + 1);
  own->base.pMethods = nullptr;
  const int rc = RealVfs()->xOpen(RealVfs(), name, own->real, flags, out_flags);
  if (own->real->pMethods != nullptr) own->base.pMethods = &kRefusingMethods;
  return rc;
}

sqlite3_vfs MakeRefusingVfs() {
  sqlite3_vfs vfs = *RealVfs();
  vfs.zName = "refusing";
  vfs.szOsFile = static_cast<int>(sizeof(RefusingFile)) + RealVfs()->szOsFile;
  vfs.xOpen = Open;
  vfs.pNext = nullptr;
  return vfs;
}

// Public: the cases' steps take the fixture as an argument.
class FullDiskTest : public ::testing::Test {
 public:
  FullDiskTest() {
    sqlite3_initialize();
    vfs_ = MakeRefusingVfs();
    sqlite3_vfs_register(&vfs_, 1);
    full = false;
  }
  ~FullDiskTest() override {
    store_.reset();
    full = false;
    refusal = SQLITE_FULL;
    sqlite3_vfs_unregister(&vfs_);
  }

  std::filesystem::path path() const { return temp_.path() / "online.sqlite3"; }
  void Open() { store_ = std::make_unique<StatsStore>(path()); }
  bool Write(int64_t rating) {
    ViewWrite write{kBoard, {Int64Property(kRatingPropertyId, rating)}};
    return store_->Write(kPlayer, "player", std::span(&write, 1));
  }
  int64_t Best() {
    const std::optional<StoredRow> row = store_->Find(kBoard, kPlayer);
    return row ? row->rating : -1;
  }
  std::string IntegrityCheck() const {
    sqlite3* db = nullptr;
    std::string answer = "cannot open";
    if (sqlite3_open_v2(path().string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW) {
        answer = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return answer;
  }

  fwk::test::TempFolder temp_;
  sqlite3_vfs vfs_{};
  std::unique_ptr<StatsStore> store_;
};

// A song's result the full disk refuses, then a poorer one: the board ends with the better,
// whichever moment the disk has room again (the next write, a read of the board, the way out,
// the next start), and the file stays whole all along.
TEST_F(FullDiskTest, ARefusedResultWaitsAndTheBoardGetsTheBest) {
  struct Case {
    const char* name;
    std::function<void(FullDiskTest&)> after_refusal;  // the disk is full when it starts
  };
  const Case cases[] = {
      {"the next write",
       [](FullDiskTest& t) {
         full = false;
         EXPECT_TRUE(t.Write(8000));
       }},
      {"a read of the board",
       [](FullDiskTest& t) {
         full = false;
         EXPECT_EQ(t.Best(), 19000);
         EXPECT_TRUE(t.Write(8000));
       }},
      {"the way out",
       [](FullDiskTest& t) {
         EXPECT_FALSE(t.Write(8000));
         full = false;
         t.store_->Close();
         t.Open();
       }},
      {"the next start",
       [](FullDiskTest& t) {
         EXPECT_FALSE(t.Write(8000));
         t.store_.reset();  // closed with the disk still full
         EXPECT_TRUE(std::filesystem::exists(WaitingResultsPath(t.path())));
         full = false;
         t.Open();
         EXPECT_FALSE(std::filesystem::exists(WaitingResultsPath(t.path())));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.reset();
    std::filesystem::remove_all(temp_.path());
    std::filesystem::create_directories(temp_.path());
    Open();
    ASSERT_TRUE(Write(1000));
    fwk::test::CategoryCapture log("online", spdlog::level::warn);
    full = true;
    EXPECT_FALSE(Write(19000));
    EXPECT_EQ(store_->Waiting(), 1u);
    EXPECT_EQ(IntegrityCheck(), "ok");
    c.after_refusal(*this);
    EXPECT_EQ(store_->Waiting(), 0u);
    EXPECT_EQ(Best(), 19000);
    EXPECT_EQ(store_->Total(kBoard), 1u);
    EXPECT_EQ(IntegrityCheck(), "ok");
    for (const std::string& line : log.Texts()) {
      EXPECT_EQ(line.find("ROLLBACK"), std::string::npos) << line;
    }
  }
}

// A process killed after the full disk refused a result never closes its store: the result the
// refusal kept beside the database is written at the next start.
TEST_F(FullDiskTest, AResultRefusedBeforeAKillIsWrittenAtTheNextStart) {
  Open();
  ASSERT_TRUE(Write(1000));
  store_.reset();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child's own store on the same file: the result refused, then the end no store sees.
    Open();
    full = true;
    if (Write(19000)) _exit(1);
    raise(SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the child's write was not refused, or it ended otherwise: status " << status;
  EXPECT_TRUE(std::filesystem::exists(WaitingResultsPath(path())));
  Open();
  EXPECT_EQ(store_->Waiting(), 0u);
  EXPECT_EQ(Best(), 19000);
  EXPECT_FALSE(std::filesystem::exists(WaitingResultsPath(path())));
  EXPECT_EQ(IntegrityCheck(), "ok");
}

// A write past the file-size limit fails as SQLite's I/O error, not as its full disk; the result
// waits all the same and the board gets it once the file takes writes again.
TEST_F(FullDiskTest, AWritePastTheFileSizeLimitWaitsAsOnAFullDisk) {
  refusal = SQLITE_IOERR_WRITE;
  Open();
  ASSERT_TRUE(Write(1000));
  full = true;
  EXPECT_FALSE(Write(19000));
  EXPECT_EQ(store_->Waiting(), 1u);
  full = false;
  EXPECT_TRUE(Write(8000));
  EXPECT_EQ(store_->Waiting(), 0u);
  EXPECT_EQ(Best(), 19000);
  EXPECT_EQ(IntegrityCheck(), "ok");
}

// The file of waiting results comes from outside the store as any user data does: one that is
// not what it claims is moved aside, named, and the boards open as they are.
TEST_F(FullDiskTest, ADamagedWaitingFileIsSetAsideAndTheBoardsOpen) {
  Open();
  ASSERT_TRUE(Write(500));
  store_.reset();
  for (const std::string& text :
       {std::string("not a waiting file\n"),
        std::string("flarewick statistics waiting 1\n16140901064495857665 zz 1\n249 00\n"),
        std::string("flarewick statistics waiting 1\n1 - 99999999\n")}) {
    SCOPED_TRACE(text);
    std::ofstream(WaitingResultsPath(path()), std::ios::binary | std::ios::trunc) << text;
    fwk::test::CategoryCapture log("online", spdlog::level::err);
    Open();
    ASSERT_FALSE(log.Texts().empty());
    EXPECT_NE(log.Texts().back().find("damaged"), std::string::npos) << log.Texts().back();
    EXPECT_EQ(Best(), 500);
    EXPECT_FALSE(std::filesystem::exists(WaitingResultsPath(path())));
    store_.reset();
  }
}

// A property of a waiting result as the file holds it: id, type and value in host order, in
// hexadecimal.
std::string WaitingProperty(uint32_t id, uint8_t type, uint64_t value) {
  unsigned char bytes[13];
  std::memcpy(bytes, &id, 4);
  bytes[4] = type;
  std::memcpy(bytes + 5, &value, 8);
  std::string hex;
  for (const unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

std::string WaitingRating(int64_t rating) {
  return WaitingProperty(kRatingPropertyId, kDataInt64, static_cast<uint64_t>(rating));
}

// A player's name as the file holds it.
std::string Hex(std::string_view name) {
  std::string hex;
  for (const char c : name) hex += fmt::format("{:02x}", static_cast<unsigned char>(c));
  return hex;
}

// A waiting file edited by hand: a result the game wrote (a rating of 700), then one no write of
// a title could have made. The second is refused with a line naming the file and its line, the
// file is set aside for the player to look at, and the first reaches the board; a line whose
// numbers carry a sign (which a plain read takes as a huge number) makes the file damaged, set
// aside whole.
TEST_F(FullDiskTest, AWaitingResultNoRunCouldHaveWrittenIsRefused) {
  const std::string sound =
      fmt::format("{} {} 1\n{} {}\n", kPlayer, Hex("player"), kBoard, WaitingRating(700));
  struct Case {
    const char* name;
    std::string record;  // the second result's lines
    const char* said;
  };
  const Case cases[] = {
      {"a rating below 0", fmt::format("2 {} 1\n{} {}\n", Hex("x"), kBoard, WaitingRating(-5)),
       "line 4 (player 0000000000000002) is refused: view 249 has a rating below 0"},
      {"a control character in the name",
       fmt::format("2 {} 1\n{} {}\n", Hex("a\x1b[2Jb"), kBoard, WaitingRating(900)),
       "control character"},
      {"a value that is no number",
       fmt::format("2 {} 1\n{} {}{}\n", Hex("x"), kBoard, WaitingRating(900),
                   WaitingProperty(0x30000006, kDataDouble, std::bit_cast<uint64_t>(std::nan("")))),
       "no number"},
      {"a text value",
       fmt::format("2 {} 1\n{} {}{}\n", Hex("x"), kBoard, WaitingRating(900),
                   WaitingProperty(0x40000001, kDataUnicode, 0)),
       "type 4"},
      {"no rating",
       fmt::format("2 {} 1\n{} {}\n", Hex("x"), kBoard,
                   WaitingProperty(0x30000006, kDataDouble, 0)),
       "0 ratings"},
      {"no view", fmt::format("2 {} 0\n", Hex("x")), "no view"},
      {"a player with a sign",
       fmt::format("-2 {} 1\n{} {}\n", Hex("x"), kBoard, WaitingRating(900)), "damaged (line 4)"},
      {"a view with a sign", fmt::format("2 {} 1\n-{} {}\n", Hex("x"), kBoard, WaitingRating(900)),
       "damaged (line 5)"},
      {"a number too big", fmt::format("2 {} 1\n4294967545 {}\n", Hex("x"), WaitingRating(900)),
       "damaged (line 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store_.reset();
    std::filesystem::remove_all(temp_.path());
    std::filesystem::create_directories(temp_.path());
    const bool damaged = std::string_view(c.said).find("damaged") != std::string_view::npos;
    std::ofstream(WaitingResultsPath(path()), std::ios::binary)
        << "flarewick statistics waiting 1\n"
        << sound << c.record;
    fwk::test::CategoryCapture log("online", spdlog::level::err);
    Open();
    const std::vector<std::string> lines = log.Texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(WaitingResultsPath(path()).string()) != std::string::npos &&
             line.find(c.said) != std::string::npos;
    })) << ::testing::PrintToString(lines);
    EXPECT_FALSE(std::filesystem::exists(WaitingResultsPath(path())));
    std::filesystem::path aside = WaitingResultsPath(path());
    aside += ".bad";
    EXPECT_TRUE(std::filesystem::exists(aside));
    EXPECT_EQ(store_->Total(kBoard), damaged ? 0u : 1u) << "nothing of the refused result";
    EXPECT_EQ(Best(), damaged ? -1 : 700);
    EXPECT_EQ(store_->Waiting(), 0u);
  }
}

// A waiting file that is a link leading out of the user data is not read, as no song pack's file
// that leads out is; the file it leads to stays as it was.
TEST_F(FullDiskTest, AWaitingFileLinkedOutOfTheUserDataIsNotRead) {
  const std::filesystem::path root = temp_.path() / "userdata";
  const std::filesystem::path database = root / "4E4D2017" / "online.sqlite3";
  std::filesystem::create_directories(database.parent_path());
  const std::filesystem::path outside = temp_.path() / "elsewhere.txt";
  const std::string planted = fmt::format("flarewick statistics waiting 1\n1 {} 1\n{} {}\n",
                                          Hex("x"), kBoard, WaitingRating(5000));
  std::ofstream(outside, std::ios::binary) << planted;
  std::filesystem::create_symlink(outside, WaitingResultsPath(database));
  fwk::test::CategoryCapture log("online", spdlog::level::warn);
  StatsStore store(database, root);
  const std::vector<std::string> lines = log.Texts();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("link leading out of the user data (C0000022)") != std::string::npos;
  })) << ::testing::PrintToString(lines);
  EXPECT_EQ(store.Total(kBoard), 0u);
  EXPECT_EQ(fwk::test::ReadWholeFile(outside), planted);
}

// A link planted at the database's name, or at its log's or index's, leading out of the user data
// is refused: SQLite would follow it and keep the boards (or write its log) where it leads. The
// run keeps its statistics in memory and what the link leads to stays as it was.
TEST(StatsStoreOpenTest, ADatabaseOrItsLogLinkedOutOfTheUserDataIsRefused) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    SCOPED_TRACE(std::string("online.sqlite3") + suffix);
    fwk::test::TempFolder temp;
    const std::filesystem::path root = temp.path() / "userdata";
    const std::filesystem::path database = root / "4E4D2017" / "online.sqlite3";
    std::filesystem::create_directories(database.parent_path());
    const std::filesystem::path outside = temp.path() / "elsewhere";
    std::ofstream(outside) << "not the game's";
    std::filesystem::path link = database;
    link += suffix;
    std::filesystem::create_symlink(outside, link);
    fwk::test::CategoryCapture log("online", spdlog::level::warn);
    {
      StatsStore store(database, root);
      EXPECT_EQ(store.backing(), StatsStore::Backing::kMemory);
    }
    const std::vector<std::string> lines = log.Texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("link leading out of the user data (C0000022)") != std::string::npos;
    })) << ::testing::PrintToString(lines);
    EXPECT_EQ(fwk::test::ReadWholeFile(outside), "not the game's");
  }
}

// A file of this version with tables of another layout is refused as it is: no journal mode
// changed, no log files left beside it.
TEST(StatsStoreOpenTest, AFileOfAnotherLayoutIsRefusedUnchanged) {
  fwk::test::TempFolder temp;
  const std::filesystem::path path = temp.path() / "online.sqlite3";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.string().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(db,
                   "CREATE TABLE stats (a INTEGER, b TEXT); INSERT INTO stats VALUES (1, 'x');"
                   "PRAGMA user_version=1",
                   nullptr, nullptr, nullptr),
      SQLITE_OK);
  sqlite3_close(db);
  const std::string before = fwk::test::ReadWholeFile(path);
  {
    fwk::test::CategoryCapture log("online", spdlog::level::err);
    StatsStore store(path);
    EXPECT_EQ(store.backing(), StatsStore::Backing::kMemory);
    const std::vector<std::string> lines = log.Texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("does not hold this version's tables") != std::string::npos;
    })) << ::testing::PrintToString(lines);
  }
  for (const char* companion : {"-wal", "-shm"}) {
    std::filesystem::path beside = path;
    beside += companion;
    EXPECT_FALSE(std::filesystem::exists(beside)) << beside;
  }
  EXPECT_EQ(fwk::test::ReadWholeFile(path), before);
}

// A database deeper in the folders than the 512 bytes of path SQLite's file layer takes (a
// portable folder a few folders down) is a file all the same: what one run writes the next reads,
// and the log written into it at the close leaves nothing beside it.
TEST(StatsStoreOpenTest, ADatabaseDeeperThanSQLiteTakesKeepsItsBoards) {
  fwk::test::TempFolder temp;
  std::filesystem::path folder = temp.path();
  while (folder.native().size() < 600) folder /= "a-folder-of-a-portable-install";
  const std::filesystem::path path = folder / "online.sqlite3";
  ViewWrite write{kBoard, {Int64Property(kRatingPropertyId, 700)}};
  {
    fwk::test::CategoryCapture log("online", spdlog::level::warn);
    StatsStore store(path);
    ASSERT_EQ(store.backing(), StatsStore::Backing::kFile) << ::testing::PrintToString(log.Texts());
    ASSERT_TRUE(store.Write(kPlayer, "player", std::span(&write, 1)));
  }
  ASSERT_TRUE(std::filesystem::is_regular_file(path));
  for (const char* companion : {"-wal", "-shm"}) {
    EXPECT_FALSE(std::filesystem::exists(path.string() + companion)) << companion;
  }
  StatsStore again(path);
  ASSERT_EQ(again.backing(), StatsStore::Backing::kFile);
  const std::optional<StoredRow> row = again.Find(kBoard, kPlayer);
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->rating, 700);
}

// A file that is not opened is named with why: SQLite's words and code, and the system's.
TEST(StatsStoreOpenTest, AFileThatIsNotOpenedIsNamedWithWhy) {
  struct Case {
    const char* name;
    std::function<std::filesystem::path(const std::filesystem::path& root)> make;
    const char* why;
  };
  const Case cases[] = {
      {"a folder in its place",
       [](const std::filesystem::path& root) {
         std::filesystem::create_directories(root / "online.sqlite3");
         return root / "online.sqlite3";
       },
       "Is a directory"},
      {"a file in place of its folder",
       [](const std::filesystem::path& root) {
         std::ofstream(root / "4E4D2017") << "x";
         return root / "4E4D2017" / "online.sqlite3";
       },
       "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fwk::test::TempFolder temp;
    const std::filesystem::path path = c.make(temp.path());
    fwk::test::CategoryCapture log("online", spdlog::level::err);
    StatsStore store(path);
    EXPECT_EQ(store.backing(), StatsStore::Backing::kMemory);
    const std::vector<std::string> lines = log.Texts();
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_NE(lines[0].find("cannot open " + path.string() + ": "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("SQLite code 14"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
  }
}

}  // namespace
}  // namespace loom::online::stats_store_cases
