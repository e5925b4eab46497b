// runtime/online/stats_store.h: the local online service's leaderboards, kept in SQLite.
//
// One row per (view, XUID): the rating, the write sequence that gave the row its rating (ties
// rank in write order), the user's name and the columns last written with that rating. A board
// keeps each user's best: a write replaces rating and columns only when its rating is higher or
// the user has no row yet. Every write is one transaction; every statement is prepared once and
// takes its values bound, never as text.
//
// The file: WAL journal (another mode SQLite answers is logged and kept), synchronous=FULL, 2 s
// busy timeout, the schema's version in user_version. A file SQLite cannot read as a database (or
// whose quick check fails) is moved aside to a free ".bad" name with its -wal and -shm files and a
// fresh one is made; so is a log left beside a missing or empty file. A file of a newer schema is
// left alone and the run keeps its statistics in memory; a file the process may not write is read
// and never written, and so is one in a folder where SQLite cannot make the log and shared memory
// beside it (read-only media), read as a file that cannot change unless a log beside it holds
// something. A file of this schema's version whose tables are not this store's is refused before
// anything in it changes. A file that is not opened is named in the log with SQLite's reason and
// the system's. A path too long for SQLite's file layer is reached through its folder
// (DatabasePath).
//
// A write the file refuses (a full disk, an I/O error) is not lost: it waits, in order, and goes
// in before the next write, at the next read, and on Close; what still waits at Close is kept in a
// small file beside the database (WaitingResultsPath) and written at the next open. Writes keep a
// user's best, so a result written twice changes nothing. That file comes from outside as any
// user data does: a result in it that no statistics write could have made (a sign, a control
// character in the name, a text or NaN value, a negative rating) is refused with a line naming
// the file and the result's line, the file is set aside, and the others are written; a damaged
// file is set aside whole, and a link of its name leading out of the user data is not read.
// Once the user-data folder is no longer where the run took it (SaveFolder), no result is kept:
// the boards are still read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/online/database_path.h"
#include "runtime/online/stats_records.h"

struct sqlite3;
struct sqlite3_stmt;

namespace loom::filesystem {
class SaveFolder;
}

namespace loom::online {

inline constexpr int kStatsSchemaVersion = 1;

struct StoredRow {
  uint64_t xuid = 0;
  uint32_t rank = 0;
  int64_t rating = 0;
  std::string name;
  std::vector<XUserStatsColumn> columns;

  // The row's value of the column, if it has one.
  const XUserStatsColumn* Column(uint16_t id) const;
};

struct ViewWrite {
  uint32_t view_id = 0;
  std::vector<XUserProperty> properties;
};

class StatsStore {
 public:
  enum class Backing : uint8_t { kFile, kMemory };

  // The file `path` (its folder made when missing); an empty path keeps everything in memory.
  // `user_data_root` (the file's folder when empty) is what the waiting file, a link, may not
  // lead out of. `save_folder`, when given, is the user-data folder the file lies in; it must
  // outlive the store.
  explicit StatsStore(const std::filesystem::path& path,
                      const std::filesystem::path& user_data_root = {},
                      const filesystem::SaveFolder* save_folder = nullptr);
  ~StatsStore();
  StatsStore(const StatsStore&) = delete;
  StatsStore& operator=(const StatsStore&) = delete;

  Backing backing() const { return backing_; }
  // A file the process may not write: its boards are read, every write fails.
  bool read_only() const { return read_only_; }
  // False when not even an in-memory database could be made; every call then fails.
  bool ok() const { return db_ != nullptr; }

  // The views of one user's result, in one transaction, after those waiting. False (logged)
  // when it could not be written now: the file is unchanged and the result waits (see above); a
  // read-only file or a store that is not ok keeps nothing.
  bool Write(uint64_t xuid, std::string_view name, std::span<const ViewWrite> views);
  // How many results wait to be written.
  size_t Waiting();
  // The user's row with its rank; nothing without one.
  std::optional<StoredRow> Find(uint32_t view_id, uint64_t xuid);
  uint32_t Total(uint32_t view_id);
  // Up to `count` rows from rank `first_rank` (1 the best) on, with their ranks.
  std::vector<StoredRow> Page(uint32_t view_id, uint32_t first_rank, uint32_t count);

  // Writes the log into the database file and closes it; every later call fails. The process
  // calls it before it ends (it ends without destructors), so that the file alone holds the
  // boards.
  void Close();

 private:
  class Statement;
  struct WaitingWrite {
    uint64_t xuid = 0;
    std::string name;
    std::vector<ViewWrite> views;
  };
  enum class OpenResult : uint8_t { kOk, kDamaged, kNewer, kFailed };

  // False when a leftover log had to be moved aside and could not be.
  // Neither the database nor its log and index beside it is a link out of the user data.
  bool DatabaseStaysInside(const std::filesystem::path& path) const;
  bool SetAsideLeftoverLog(const std::filesystem::path& path);
  // Anything but kOk says why in `problem`, when the reason is not logged already.
  OpenResult OpenFile(const std::filesystem::path& path, std::string& problem);
  // Opens `name` (location_'s file layer); false with `problem` said.
  bool Connect(const std::string& name, int flags, std::string& problem);
  // PRAGMA user_version into `version`; SQLite's answer (SQLITE_ROW when read).
  int ReadVersion(int& version);
  // What the connection's last error was, in words: SQLite's message, code and system error.
  std::string Problem(int rc) const;
  bool FolderInPlace() const;
  bool OpenMemory();
  bool PrepareSchema();
  bool PrepareStatements();
  bool Exec(const char* sql, bool report = true);
  // One result in one transaction; false leaves the file as it was.
  bool Apply(const WaitingWrite& write, bool report);
  // Writes the waiting results in order up to the first the file refuses; true when none waits.
  bool WriteWaiting(bool report);
  void LoadWaitingFile();
  void SaveWaitingFile(bool report);
  std::optional<std::string> QueryText(const char* sql);
  void Release();
  StoredRow ReadRow(Statement& statement, uint32_t rank);
  uint32_t RankOf(uint32_t view_id, int64_t rating, int64_t written);

  std::mutex lock_;
  const filesystem::SaveFolder* const save_folder_;
  DatabasePath location_;  // outlives the connection: its files are found through it
  sqlite3* db_ = nullptr;
  Backing backing_ = Backing::kMemory;
  bool read_only_ = false;
  bool read_only_reported_ = false;
  std::unique_ptr<Statement> find_;
  std::unique_ptr<Statement> upsert_;
  std::unique_ptr<Statement> rank_;
  std::unique_ptr<Statement> total_;
  std::unique_ptr<Statement> page_;
  std::unique_ptr<Statement> next_written_;
  std::filesystem::path user_data_root_;
  std::filesystem::path waiting_path_;
  std::vector<WaitingWrite> waiting_;
  bool waiting_saved_ = false;     // the file beside the database holds waiting_
  bool waiting_reported_ = false;  // the log says results wait
};

// Where the results that could not be written by the end of a run wait: `database` + ".waiting".
std::filesystem::path WaitingResultsPath(const std::filesystem::path& database);

// <user data root>/<title id %08X>/online.sqlite3.
std::filesystem::path StatsStorePath(const std::filesystem::path& user_data_root,
                                     uint32_t title_id);

}  // namespace loom::online
