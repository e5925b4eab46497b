/*
 * Keeps a title's leaderboards in an SQLite database, one row per view and user, and answers
 * lookups by user, by rank and by count. The constructor opens the file, sets a damaged one aside,
 * and falls back to a database in memory when no file can be used. A new result joins a queue, and
 * the queue is written in order, one transaction per result; what the database does not take stays
 * queued and is also saved to a small text file for the next start. Reads try that queue first.
 * The connection, its prepared statements and the queue are shared state: the public calls take
 * the lock, the helpers rely on it being held or on running inside the constructor.
 */
#include "runtime/online/stats_store.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <system_error>

#include "runtime/filesystem/atomic_file.h"
#include "runtime/filesystem/device_table.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/filesystem/save_folder.h"
#include "runtime/logging/logging.h"
#include "runtime/status.h"

namespace loom::online {
namespace {

constexpr std::string_view kLog = "online";
// How long SQLite keeps retrying when another connection holds a lock before a call fails as busy;
// a call made under the store's lock can therefore block for about two seconds.
constexpr int kBusyTimeoutMs = 2000;
// The files SQLite keeps beside a database; they are set aside with it.
constexpr std::string_view kDatabaseCompanionNames[] = {"-wal", "-shm"};
constexpr std::span<const std::string_view> kDatabaseCompanions(kDatabaseCompanionNames);
// A stored column: id (2 bytes), type (1), value (8), in host order: the file never leaves the
// machine that wrote it.
constexpr size_t kColumnBytes = 11;

// Packs the properties end to end, 11 bytes each, into the blob of a board row. Only the low 16
// bits of a property id are kept, as a column id has no more: 0x20000001 is stored as column 1.
std::string EncodeColumns(std::span<const XUserProperty> properties) {
  std::string bytes;
  bytes.reserve(properties.size() * kColumnBytes);
  for (const XUserProperty& p : properties) {
    const auto id = static_cast<uint16_t>(p.propertyId);
    char record[kColumnBytes];
    // The fields are copied one by one because the record has no padding: the value starts at byte
    // 3, where a struct written whole would have gaps.
    std::memcpy(record, &id, 2);
    std::memcpy(record + 2, &p.value.type, 1);
    std::memcpy(record + 3, &p.value.value, 8);
    bytes.append(record, kColumnBytes);
  }
  return bytes;
}

// Reverses EncodeColumns: a blob of 22 bytes gives two columns, in the order they were written. An
// empty blob gives none.
std::vector<XUserStatsColumn> DecodeColumns(const void* data, size_t size) {
  std::vector<XUserStatsColumn> columns;
  // A blob of any other length was not written by this store: no columns rather than a guess.
  if (data == nullptr || size % kColumnBytes != 0) return columns;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t at = 0; at + kColumnBytes <= size; at += kColumnBytes) {
    XUserStatsColumn column;
    std::memcpy(&column.columnId, bytes + at, 2);
    std::memcpy(&column.value.type, bytes + at + 2, 1);
    std::memcpy(&column.value.value, bytes + at + 3, 8);
    columns.push_back(column);
  }
  return columns;
}

// The file of waiting results: a heading line, then per result a line "<xuid> <name> <views>"
// and one line "<view> <properties>" per view; names and properties in hexadecimal, each property
// its id (4 bytes), type (1) and value (8) in host order.
constexpr std::string_view kWaitingHeading = "flarewick statistics waiting 1";
// 4 MiB, the size limit handed to the reader of the waiting file, which is taken into memory
// whole.
constexpr uint64_t kMaxWaitingFileBytes = 4u << 20;
// Two bytes more than a stored column: the id is kept in full here, because the rating is
// recognised by its whole 32-bit id when the result is read back.
constexpr size_t kPropertyBytes = 13;
// Checked against the count a result's line declares before any of its view lines is read, so a
// wrong count cannot drive the loop far.
constexpr size_t kMaxWaitingViews = 64;

// Two lower-case digits a byte, so "Al" becomes "416c". A name holding a space or a line break
// thus cannot split its line, and an empty one still shows as a field, "-".
std::string Hex(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const char c : bytes)
    fmt::format_to(std::back_inserter(text), "{:02x}", static_cast<uint8_t>(c));
  return text.empty() ? "-" : text;
}

// Accepts only what Hex produces, apart from an empty field, which also gives an empty string: an
// odd length, an upper-case digit or any other character gives nothing. "4a" is 4 * 16 + 10 = 74.
std::optional<std::string> Unhex(std::string_view text) {
  if (text == "-") return std::string();
  if (text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t at = 0; at < text.size(); at += 2) {
    int value = 0;
    for (const char c : text.substr(at, 2)) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + digit;
    }
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// The counterpart of EncodeColumns for the waiting file: 13 bytes a property, with the id
// unshortened.
std::string EncodeProperties(std::span<const XUserProperty> properties) {
  std::string bytes;
  for (const XUserProperty& p : properties) {
    char record[kPropertyBytes];
    std::memcpy(record, &p.propertyId, 4);
    std::memcpy(record + 4, &p.value.type, 1);
    std::memcpy(record + 5, &p.value.value, 8);
    bytes.append(record, kPropertyBytes);
  }
  return bytes;
}

// Refuses a length that is no multiple of 13 and more than 64 properties (832 bytes). No bytes at
// all decode to an empty list, which WhyNotWritten then refuses for its missing rating.
std::optional<std::vector<XUserProperty>> DecodeProperties(std::string_view bytes) {
  if (bytes.size() % kPropertyBytes != 0 || bytes.size() / kPropertyBytes > kMaxStatsColumns) {
    return std::nullopt;
  }
  // Sized only after the check above, so the allocation is bounded whatever the line held.
  std::vector<XUserProperty> properties(bytes.size() / kPropertyBytes);
  for (size_t i = 0; i < properties.size(); ++i) {
    const char* record = bytes.data() + i * kPropertyBytes;
    std::memcpy(&properties[i].propertyId, record, 4);
    std::memcpy(&properties[i].value.type, record + 4, 1);
    std::memcpy(&properties[i].value.value, record + 5, 8);
  }
  return properties;
}

// The fields of a line of the waiting file, split at single spaces.
std::vector<std::string_view> Fields(std::string_view line) {
  // The pieces point into the caller's line and are good only until that line changes.
  std::vector<std::string_view> fields;
  // The bound includes the end of the line, so a trailing space yields a last empty field: "1 2 "
  // gives three fields, and the callers' counts then refuse it.
  for (size_t start = 0; start <= line.size();) {
    const size_t end = std::min(line.find(' ', start), line.size());
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// A number as the store writes it: decimal digits only (no sign, no space), within its type.
template <typename Number>
std::optional<Number> Decimal(std::string_view text) {
  // Each number has a single accepted spelling: "0" and "70" pass, "07", "" and "7x" do not, and a
  // value too large for the type is refused rather than cut.
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops quietly at the first character that is no digit, so the end must be compared
  // with the end of the text.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      (text.size() > 1 && text[0] == '0')) {
    return std::nullopt;
  }
  return value;
}

// Why a waiting result is not one a title's statistics write could have made (empty when it
// could): a name of a gamer name's size without control characters, one rating of an integer
// type at or above 0 in each view, each other value a number the platform keeps (a finite one
// for the real types); text and binary values never reach the store.
std::string WhyNotWritten(std::string_view name, std::span<const ViewWrite> views) {
  // The length is not looked at here; LoadWaitingFile has already held it below the gamer name's
  // size. Bytes from 0x80 up pass, so names in UTF-8 are accepted.
  for (const char c : name) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x20 || byte == 0x7F) return "the player's name holds a control character";
  }
  if (views.empty()) return "it has no view";
  for (const ViewWrite& view : views) {
    size_t ratings = 0;
    for (const XUserProperty& p : view.properties) {
      const uint8_t type = p.value.type;
      const XUserValue& v = p.value.value;
      const bool integer = type == kDataInt32 || type == kDataInt64;
      if (p.propertyId == kRatingPropertyId) {
        if (!integer) return fmt::format("view {} has a rating that is no integer", view.view_id);
        // A 4-byte rating is read through its own member, since only the first four bytes of the
        // value belong to it.
        if ((type == kDataInt32 ? v.int32 : v.int64) < 0) {
          return fmt::format("view {} has a rating below 0", view.view_id);
        }
        ++ratings;
      } else if (!integer && type != kDataDateTime && type != kDataDouble && type != kDataFloat) {
        return fmt::format("view {} has a value of type {}, which is not kept", view.view_id, type);
      } else if ((type == kDataDouble && !std::isfinite(v.real)) ||
                 (type == kDataFloat && !std::isfinite(v.real32))) {
        return fmt::format("view {} has a value that is no number", view.view_id);
      }
    }
    // Exactly one, because RatingOf takes the first rating it meets and a second would be stored
    // without ever being ranked by.
    if (ratings != 1) return fmt::format("view {} has {} ratings, not one", view.view_id, ratings);
  }
  return {};
}

// The number a view is ranked by, widened to 64 bits. It is 0 when the view has no rating or the
// rating is of a type other than the two integer ones.
int64_t RatingOf(const ViewWrite& view) {
  for (const XUserProperty& p : view.properties) {
    if (p.propertyId != kRatingPropertyId) continue;
    switch (p.value.type) {
      case kDataInt32:
        return p.value.value.int32;
      case kDataInt64:
        return p.value.value.int64;
      default:
        return 0;
    }
  }
  return 0;
}

}  // namespace

// A prepared statement, reset and cleared of its bindings after each use.
class StatsStore::Statement {
 public:
  // The persistent flag tells SQLite the statement will be kept and reused for long. A failure
  // leaves the pointer null, which PrepareStatements finds through ok().
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK) {
      LOOM_LOG_ERROR(kLog, "Online statistics: cannot prepare a statement: {}", sqlite3_errmsg(db));
      stmt_ = nullptr;
    }
  }
  // Must run before the connection is closed, see Release. Finalizing a null statement does
  // nothing.
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same statement a second time.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  // Parameters count from 1, as ?1 in the SQL, while the result columns read by Int count from 0.
  void Bind(int index, int64_t value) { sqlite3_bind_int64(stmt_, index, value); }
  void Bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy at once, so the caller's text may be gone
    // before Step. Apply depends on this for blobs: it binds a temporary string.
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void BindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
  }
  int Step() { return sqlite3_step(stmt_); }
  // Needed after each use, successful or not: a statement left on a row keeps its read of the
  // database open. What sqlite3_column_* returned is no longer valid afterwards, so values are
  // taken before this.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Returns the first column with this id, or null when the row has none. The pointer leads into
// this row's own list and lives no longer than it.
const XUserStatsColumn* StoredRow::Column(uint16_t id) const {
  for (const XUserStatsColumn& c : columns) {
    if (c.columnId == id) return &c;
  }
  return nullptr;
}

// Appends to the file name rather than replacing its extension: online.sqlite3 gives
// online.sqlite3.waiting in the same folder.
std::filesystem::path WaitingResultsPath(const std::filesystem::path& database) {
  std::filesystem::path path = database;
  path += ".waiting";
  return path;
}

// The folder is the title id as eight upper-case hexadecimal digits with leading zeros: 0x1234
// gives 00001234/online.sqlite3.
std::filesystem::path StatsStorePath(const std::filesystem::path& user_data_root,
                                     uint32_t title_id) {
  return user_data_root / fmt::format("{:08X}", title_id) / "online.sqlite3";
}

// Works down from the file to memory. The link check comes before anything touches the file, then
// a log without its database is moved away, then the file is opened. An empty path goes straight
// to memory without a message, and an empty root makes the database's own folder the limit for
// links.
StatsStore::StatsStore(const std::filesystem::path& path,
                       const std::filesystem::path& user_data_root,
                       const filesystem::SaveFolder* save_folder)
    : save_folder_(save_folder),
      user_data_root_(user_data_root.empty() ? path.parent_path() : user_data_root) {
  if (!path.empty() && !DatabaseStaysInside(path)) {
    LOOM_LOG_WARN(kLog,
                  "Online statistics: {} is refused: it or a file beside it is a link leading out "
                  "of the user data ({:08X}); this run keeps them in memory",
                  logging::LoggedName(path.string()), status::kAccessDenied);
  } else if (!path.empty()) {
    // The text reported when the log step fails and OpenFile never runs; OpenFile puts its own
    // reason in its place when it fails.
    std::string problem = "the log beside it could not be moved aside";
    OpenResult result = SetAsideLeftoverLog(path) ? OpenFile(path, problem) : OpenResult::kFailed;
    if (result == OpenResult::kDamaged) {
      std::string error;
      // The log and shared memory move with the database: left behind, they would lie beside the
      // fresh file made under the same name.
      const std::optional<std::filesystem::path> aside =
          filesystem::SetAside(path, &error, kDatabaseCompanions);
      if (!aside) LOOM_LOG_ERROR(kLog, "Online statistics: {}", error);
      LOOM_LOG_ERROR(
          kLog, "Online statistics: {} is damaged; {}", path.string(),
          aside ? fmt::format("moved aside to {}, starting afresh", aside->filename().string())
                : std::string("it could not be moved aside"));
      problem = "it is damaged and could not be moved aside";
      // Only one more attempt, and only once the name is free. A second failure of any kind ends
      // in memory.
      result = aside ? OpenFile(path, problem) : OpenResult::kFailed;
    }
    if (result == OpenResult::kNewer) {
      LOOM_LOG_WARN(kLog,
                    "Online statistics: {} was made by a newer version; it is left as it is and "
                    "this run keeps its statistics in memory",
                    path.string());
    } else if (result != OpenResult::kOk) {
      LOOM_LOG_ERROR(kLog, "Online statistics: cannot open {}: {}; this run keeps them in memory",
                     path.string(), problem);
    }
    if (result == OpenResult::kOk) {
      backing_ = Backing::kFile;
      // A read-only database leaves waiting_path_ empty, and SaveWaitingFile does nothing without
      // a path. The leftover temporary file goes first, then the results of an earlier run are
      // loaded and written.
      if (!read_only_) {
        waiting_path_ = WaitingResultsPath(path);
        if (filesystem::RemoveLeftoverTemporaryFile(waiting_path_)) {
          LOOM_LOG_WARN(kLog, "Online statistics: removed {}, left by a save that did not finish",
                        filesystem::AtomicWriteTemporaryPath(waiting_path_).string());
        }
        LoadWaitingFile();
      }
      return;
    }
  }
  // If this fails too, db_ stays null: writes return false and reads find nothing.
  if (!OpenMemory()) LOOM_LOG_ERROR(kLog, "Online statistics: no database could be made");
}

bool StatsStore::DatabaseStaysInside(const std::filesystem::path& path) const {
  // SQLite follows a link at the database's name or at its log's, and would write the boards
  // wherever it leads: a link planted there out of the user data is refused, as every file of the
  // user data that leads out is.
  std::vector<std::string_view> names{std::string_view()};
  // The empty suffix stands for the database itself, so three paths are checked: the file, its
  // -wal and its -shm.
  names.insert(names.end(), std::begin(kDatabaseCompanions), std::end(kDatabaseCompanions));
  for (const std::string_view suffix : names) {
    std::filesystem::path part = path;
    part += suffix;
    if (!filesystem::StaysInsideRoot(part, user_data_root_)) return false;
  }
  return true;
}

bool StatsStore::SetAsideLeftoverLog(const std::filesystem::path& path) {
  // A log beside a database that is missing or empty would be written over by the fresh database
  // made in its place, and with it the results it holds.
  std::error_code error;
  std::filesystem::path log = path;
  log += "-wal";
  const uintmax_t log_size = std::filesystem::file_size(log, error);
  // No log, or one without content, holds nothing to save.
  if (error || log_size == 0) return true;
  const uintmax_t size = std::filesystem::file_size(path, error);
  // With a database that has content, the log belongs to it and SQLite takes it up when the file
  // is opened.
  if (!error && size != 0) return true;
  // The size is unknown for a reason other than a missing file, so nothing is moved and OpenFile
  // is left to meet the problem and report it.
  if (error && error != std::errc::no_such_file_or_directory) return true;
  std::string problem;
  const std::optional<std::filesystem::path> aside =
      filesystem::SetAside(path, &problem, kDatabaseCompanions);
  if (!aside) {
    LOOM_LOG_ERROR(kLog,
                   "Online statistics: {} has a write-ahead log but no database; it cannot be "
                   "moved aside ({}), so the file is not used",
                   path.string(), problem);
    // Makes the constructor use memory: opening the file now would create a fresh database over
    // the log.
    return false;
  }
  LOOM_LOG_ERROR(kLog,
                 "Online statistics: {} has a write-ahead log ({} bytes) but no database; the log "
                 "is moved aside to {}-wal, starting afresh",
                 path.string(), log_size, aside->filename().string());
  return true;
}

StatsStore::~StatsStore() { Close(); }

// Without a save folder to ask, the user data counts as in place.
bool StatsStore::FolderInPlace() const {
  return save_folder_ == nullptr || save_folder_->InPlace();
}

// Can be called more than once: after the first call db_ is null and the rest is skipped. The
// destructor calls it as well.
void StatsStore::Close() {
  std::lock_guard guard(lock_);
  if (db_ == nullptr) return;
  // Everything the log holds goes into the database file first, so that the file alone holds
  // the boards (a copy of it, a backup) once the process has gone.
  if (backing_ == Backing::kFile && !read_only_) {
    // A last attempt for the queue. What still does not go in is saved to the waiting file, this
    // time with a message, as nothing in this run will try again.
    if (!waiting_.empty() && !WriteWaiting(true)) SaveWaitingFile(true);
    // TRUNCATE copies the log into the database and cuts it to zero length. It needs the open
    // connection, so it comes before Release.
    const int rc =
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      LOOM_LOG_ERROR(kLog, "Online statistics: the log is not written into the database: {}",
                     sqlite3_errmsg(db_));
    }
  }
  Release();
}

// Statements go first: sqlite3_close refuses a connection that still has any. It takes no lock
// itself, since Close already holds it, and the failure paths of opening use it too.
void StatsStore::Release() {
  find_.reset();
  upsert_.reset();
  rank_.reset();
  total_.reset();
  page_.reset();
  next_written_.reset();
  if (db_ != nullptr && sqlite3_close(db_) != SQLITE_OK) {
    LOOM_LOG_ERROR(kLog, "Online statistics: the database does not close: {}", sqlite3_errmsg(db_));
    // Lets SQLite free the connection once its last statement is gone, as db_ is forgotten below
    // either way.
    sqlite3_close_v2(db_);
  }
  db_ = nullptr;
}

// The first column of the first row as text, a NULL read as an empty string. No value means the
// statement failed or gave no row, and that is logged.
std::optional<std::string> StatsStore::QueryText(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::optional<std::string> answer;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    answer = text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
  } else {
    LOOM_LOG_ERROR(kLog, "Online statistics: {} failed: {}", sql, sqlite3_errmsg(db_));
  }
  sqlite3_finalize(stmt);
  return answer;
}

// With report false a failure is only returned. Reads use this when they retry the queue, so a
// database that stays blocked does not fill the log.
bool StatsStore::Exec(const char* sql, bool report) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK && report) {
    LOOM_LOG_ERROR(kLog, "Online statistics: {} failed: {}", sql,
                   message != nullptr ? message : sqlite3_errstr(rc));
  }
  // The message is allocated by SQLite and has to be given back through it; null is allowed.
  sqlite3_free(message);
  return rc == SQLITE_OK;
}

// Call it before Release: the words and codes belong to the open connection, and without one only
// the plain meaning of rc is left.
std::string StatsStore::Problem(int rc) const {
  // SQLite's own words, its extended code and what the system said, when it said anything.
  std::string text =
      fmt::format("{} (SQLite code {})", db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc),
                  db_ != nullptr ? sqlite3_extended_errcode(db_) : rc);
  const int system = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
  if (system != 0) {
    text += ": " + std::error_code(system, std::generic_category()).message();
  }
  return text;
}

bool StatsStore::Connect(const std::string& name, int flags, std::string& problem) {
  const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, location_.vfs());
  // SQLite usually hands out a connection even when opening fails; it carries the error text and
  // still has to be closed, hence Problem first and Release after.
  if (rc != SQLITE_OK) {
    problem = Problem(rc);
    Release();
    return false;
  }
  // From here results carry detail in their upper bits, so OpenFile masks them with 0xFF before
  // comparing with a primary code.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // Until the file is known to be sound, closing it must not write its log into it and remove
  // the log: a damaged file is set aside with its log as it was.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  return true;
}

// Success is SQLITE_ROW, not SQLITE_OK, and only then is version set. A newly made database
// answers 0.
int StatsStore::ReadVersion(int& version) {
  // The first read of the file is where a file that is no database shows.
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) version = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  return rc;
}

// Looks before it changes: version, soundness and tables are checked before the journal mode or
// the schema is touched, so a newer, damaged or foreign file stays as it was. On kOk the
// connection is open with its statements prepared; on any other result it has been released, and
// for kFailed problem says why.
StatsStore::OpenResult StatsStore::OpenFile(const std::filesystem::path& path,
                                            std::string& problem) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  location_ = DatabasePath::For(path, &problem);
  if (!location_.ok() ||
      !Connect(location_.name(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, problem)) {
    return OpenResult::kFailed;
  }
  int version = 0;
  int rc = ReadVersion(version);
  // The low byte is the primary code: SQLITE_READONLY_CANTINIT, 1288, is 5 * 256 + 8 and so counts
  // as SQLITE_READONLY (8).
  const int refused = rc & 0xFF;
  std::string read_only_reason;
  if (refused == SQLITE_READONLY || refused == SQLITE_CANTOPEN) {
    // A folder where SQLite may not make the log and the shared memory that even a reader of a
    // log database needs (read-only media, a write-protected folder): with no log beside it that
    // holds anything, the file alone is the whole database and is read as one that cannot
    // change.
    problem = Problem(rc);
    // Kept apart because problem may be overwritten below, while the read-only warning still
    // quotes this first reason.
    read_only_reason = problem;
    Release();
    std::filesystem::path log = path;
    log += "-wal";
    const uintmax_t log_size = std::filesystem::file_size(log, error);
    // A missing log sets the error and passes. One with content stops here: an immutable open
    // ignores the log, and the boards would show without the results in it.
    if (!error && log_size != 0) {
      problem += fmt::format(", and the log beside it ({} bytes) cannot be read", log_size);
      return OpenResult::kFailed;
    }
    // immutable=1 promises SQLite that the file will not change, so it takes no locks and needs no
    // files beside it.
    if (!Connect(location_.Uri("mode=ro&immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                 problem)) {
      return OpenResult::kFailed;
    }
    rc = ReadVersion(version);
  }
  // Taken anew, since rc may now come from the second connection.
  const int primary = rc & 0xFF;
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT) {
    Release();
    return OpenResult::kDamaged;
  }
  if (rc != SQLITE_ROW) {
    problem = Problem(rc);
    Release();
    return OpenResult::kFailed;
  }
  // Comes before the soundness check and any write, as the layout of a later version is unknown
  // here.
  if (version > kStatsSchemaVersion) {
    Release();
    return OpenResult::kNewer;
  }
  sqlite3_stmt* stmt = nullptr;
  bool healthy = false;
  // A sound file answers with the single row "ok"; anything else is a description of damage.
  rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &stmt, nullptr);
  if (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* answer = sqlite3_column_text(stmt, 0);
    healthy = answer != nullptr && std::strcmp(reinterpret_cast<const char*>(answer), "ok") == 0;
  }
  sqlite3_finalize(stmt);
  if (!healthy) {
    Release();
    return OpenResult::kDamaged;
  }
  // Asking to read and write does not ensure it: SQLite opens a write-protected file for reading
  // instead, so the connection is asked what it got.
  read_only_ = sqlite3_db_readonly(db_, "main") == 1;
  if (read_only_) {
    // A file the player may not write (write-protected, on read-only media) still shows its
    // boards; this run's results are not kept.
    if (version != kStatsSchemaVersion || !PrepareStatements()) {
      problem = fmt::format(
          "it may only be read, and it {}",
          version != kStatsSchemaVersion
              ? fmt::format("holds version {} of the boards, not {}", version, kStatsSchemaVersion)
              : std::string("does not hold this version's tables"));
      Release();
      return OpenResult::kFailed;
    }
    LOOM_LOG_WARN(
        kLog,
        "Online statistics: {} is read-only{}; its boards are shown, new results are "
        "not kept",
        path.string(),
        read_only_reason.empty()
            ? std::string()
            : fmt::format(", and SQLite can make no log beside it: {}", read_only_reason));
    return OpenResult::kOk;
  }
  // A file of this version whose tables are not this store's is refused as it is: nothing in it
  // changes, its journal mode neither.
  if (version == kStatsSchemaVersion && !PrepareStatements()) {
    problem = "it does not hold this version's tables";
    Release();
    return OpenResult::kFailed;
  }
  // The answer is the mode in force afterwards, which may not be the one asked for, so it is
  // compared instead of assumed.
  const std::optional<std::string> mode = QueryText("PRAGMA journal_mode=WAL");
  if (!mode) {
    problem = Problem(sqlite3_errcode(db_));
    Release();
    return OpenResult::kFailed;
  }
  if (*mode != "wal") {
    // The file system may offer no shared memory for the log; the rollback journal SQLite keeps
    // instead is as safe, only slower.
    LOOM_LOG_WARN(kLog, "Online statistics: {} keeps journal mode {}, not wal", path.string(),
                  *mode);
  }
  // FULL syncs the log at each commit, so a committed result outlives a loss of power.
  if (!Exec("PRAGMA synchronous=FULL") || !PrepareSchema()) {
    problem = Problem(sqlite3_errcode(db_));
    Release();
    return OpenResult::kFailed;
  }
  // The file has passed every check, so closing may write the log into it again: this lifts the
  // hold set in Connect.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return OpenResult::kOk;
}

// The boards live as long as the connection. No waiting path is set, so results that cannot be
// written are not saved to a file either.
bool StatsStore::OpenMemory() {
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    Release();
    return false;
  }
  backing_ = Backing::kMemory;
  if (!PrepareSchema()) {
    Release();
    return false;
  }
  return true;
}

bool StatsStore::PrepareSchema() {
  // IMMEDIATE takes the write lock at the start, so a conflict with another process shows here and
  // not halfway through.
  if (!Exec("BEGIN IMMEDIATE")) return false;
  // Tables and version number commit together, so a file cannot claim this version without having
  // them. The primary key allows one row per view and user, and the index follows the order in
  // which boards are ranked.
  const bool made =
      Exec(
          "CREATE TABLE IF NOT EXISTS stats (view INTEGER NOT NULL, xuid INTEGER NOT NULL, "
          "rating INTEGER NOT NULL, written INTEGER NOT NULL, name TEXT NOT NULL, "
          "columns BLOB NOT NULL, PRIMARY KEY (view, xuid)) WITHOUT ROWID") &&
      Exec("CREATE INDEX IF NOT EXISTS stats_by_rank ON stats (view, rating DESC, written)") &&
      Exec(fmt::format("PRAGMA user_version={}", kStatsSchemaVersion).c_str());
  if (!made) {
    Exec("ROLLBACK");
    return false;
  }
  if (!Exec("COMMIT")) return false;
  // Only now, as a statement on a missing table does not prepare. Statements prepared earlier by
  // OpenFile are replaced.
  return PrepareStatements();
}

// The column order is a contract with ReadRow: xuid, rating, name and columns at 0 to 3. Only
// find_ adds written, at 4.
bool StatsStore::PrepareStatements() {
  find_ = std::make_unique<Statement>(
      db_, "SELECT xuid, rating, name, columns, written FROM stats WHERE view = ?1 AND xuid = ?2");
  // Replacing works through the key on view and xuid: the user's old row goes and the new one
  // takes its place.
  upsert_ = std::make_unique<Statement>(
      db_,
      "INSERT OR REPLACE INTO stats (view, xuid, rating, written, name, columns) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  // Counts the rows that stand ahead: a higher rating, or the same rating reached earlier.
  rank_ =
      std::make_unique<Statement>(db_,
                                  "SELECT COUNT(*) FROM stats WHERE view = ?1 AND (rating > ?2 OR "
                                  "(rating = ?2 AND written < ?3))");
  total_ = std::make_unique<Statement>(db_, "SELECT COUNT(*) FROM stats WHERE view = ?1");
  // Must sort as rank_ counts, or a row would show one rank on a page and another when looked up.
  page_ =
      std::make_unique<Statement>(db_,
                                  "SELECT xuid, rating, name, columns FROM stats WHERE view = ?1 "
                                  "ORDER BY rating DESC, written ASC LIMIT ?2 OFFSET ?3");
  // A counter within the view, not a clock: 1 for an empty view, else one above the highest. It
  // makes the order of equal ratings definite.
  next_written_ = std::make_unique<Statement>(
      db_, "SELECT COALESCE(MAX(written), 0) + 1 FROM stats WHERE view = ?1");
  return find_->ok() && upsert_->ok() && rank_->ok() && total_->ok() && page_->ok() &&
         next_written_->ok();
}

// Copies the row the statement stands on, without stepping or resetting it. The rank is not
// stored, so the caller supplies it.
StoredRow StatsStore::ReadRow(Statement& statement, uint32_t rank) {
  sqlite3_stmt* s = statement.get();
  StoredRow row;
  // Ids are stored as signed 64-bit integers, SQLite's widest; the casts there and back keep every
  // bit, even of an id with its top bit set.
  row.xuid = static_cast<uint64_t>(sqlite3_column_int64(s, 0));
  row.rating = sqlite3_column_int64(s, 1);
  if (const auto* name = sqlite3_column_text(s, 2)) {
    row.name.assign(reinterpret_cast<const char*>(name),
                    static_cast<size_t>(sqlite3_column_bytes(s, 2)));
  }
  row.columns =
      DecodeColumns(sqlite3_column_blob(s, 3), static_cast<size_t>(sqlite3_column_bytes(s, 3)));
  row.rank = rank;
  return row;
}

// True means that this result and all that waited before it have been dealt with, including one
// that did not beat the user's best. False does not always mean lost: once queued, the result is
// tried again at the next write or read and at closing.
bool StatsStore::Write(uint64_t xuid, std::string_view name, std::span<const ViewWrite> views) {
  std::lock_guard guard(lock_);
  if (db_ == nullptr) return false;
  // Checked before queueing, as a result for such a database could never leave the queue. The
  // message appears once per run.
  if (read_only_) {
    if (!read_only_reported_) {
      read_only_reported_ = true;
      LOOM_LOG_ERROR(kLog,
                     "Online statistics: the database is read-only; this run's results are "
                     "not kept");
    }
    return false;
  }
  // Results after the user data was moved away are kept nowhere, as the run's other saves are.
  if (!FolderInPlace()) return false;
  // Goes through the queue even when it is empty, so results reach the boards in the order they
  // came, and that order settles ties.
  waiting_.push_back({xuid, std::string(name), {views.begin(), views.end()}});
  if (WriteWaiting(true)) return true;
  LOOM_LOG_WARN(kLog,
                "Online statistics: {} {} written yet; kept, and written when the database "
                "takes {}",
                waiting_.size(), waiting_.size() == 1 ? "result is not" : "results are not",
                waiting_.size() == 1 ? "it" : "them");
  // Lets WriteWaiting report once when the queue has finally emptied.
  waiting_reported_ = true;
  // A run that is killed before the database takes them still leaves them for the next start,
  // when the disk has room for this small file.
  SaveWaitingFile(false);
  return false;
}

size_t StatsStore::Waiting() {
  std::lock_guard guard(lock_);
  return waiting_.size();
}

// Applies results from the front and stops at the first that fails, so a later one never overtakes
// it. With three waiting and the second failing, one is erased and two stay. Returns whether the
// queue is empty.
bool StatsStore::WriteWaiting(bool report) {
  size_t done = 0;
  while (done < waiting_.size() && Apply(waiting_[done], report)) ++done;
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(done));
  if (waiting_.empty() && waiting_reported_) {
    waiting_reported_ = false;
    LOOM_LOG_INFO(kLog, "Online statistics: the results that waited are written");
  }
  // The file goes only when nothing waits any more. After a partial success it still lists results
  // already written.
  if (waiting_.empty() && waiting_saved_) {
    std::error_code error;
    std::filesystem::remove(waiting_path_, error);
    // A file left behind is written again at the next start, which changes nothing: a board
    // keeps each user's best.
    waiting_saved_ = static_cast<bool>(error);
  }
  return waiting_.empty();
}

// Writes one result in one transaction: all its views or none, so a retry never finds it half
// done. Each step saves its code and resets its statement before the code is judged, which keeps a
// failure from leaving a statement active.
bool StatsStore::Apply(const WaitingWrite& write, bool report) {
  if (!Exec("BEGIN IMMEDIATE", report)) return false;
  bool ok = true;
  for (const ViewWrite& view : write.views) {
    const int64_t rating = RatingOf(view);
    find_->Bind(1, view.view_id);
    find_->Bind(2, static_cast<int64_t>(write.xuid));
    int rc = find_->Step();
    const bool exists = rc == SQLITE_ROW;
    // Column 1 of find_ is the rating; it must be read before the reset below.
    const int64_t old = exists ? find_->Int(1) : 0;
    find_->Reset();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
      ok = false;
      break;
    }
    // An equal rating is skipped too, so the user keeps the earlier place among ties: with a best
    // of 5000, 5000 and 4800 change nothing and 5200 replaces the row.
    if (exists && rating <= old) continue;  // the board keeps the user's best
    // Read inside the transaction, so no other writer can take the same number in between.
    next_written_->Bind(1, view.view_id);
    rc = next_written_->Step();
    const int64_t written = rc == SQLITE_ROW ? next_written_->Int(0) : 0;
    next_written_->Reset();
    if (rc != SQLITE_ROW) {
      ok = false;
      break;
    }
    upsert_->Bind(1, view.view_id);
    upsert_->Bind(2, static_cast<int64_t>(write.xuid));
    upsert_->Bind(3, rating);
    upsert_->Bind(4, written);
    upsert_->Bind(5, write.name);
    upsert_->BindBlob(6, EncodeColumns(view.properties));
    rc = upsert_->Step();
    upsert_->Reset();
    if (rc != SQLITE_DONE) {
      ok = false;
      break;
    }
  }
  if (ok && Exec("COMMIT", report)) return true;
  // A failed COMMIT has already been reported by Exec, so only a failed step is logged here.
  if (!ok && report) {
    LOOM_LOG_ERROR(kLog, "Online statistics: a write failed: {}", sqlite3_errmsg(db_));
  }
  // SQLite ends the transaction itself on some failures (a full disk at the commit among them).
  if (sqlite3_get_autocommit(db_) == 0) Exec("ROLLBACK", report);
  return false;
}

// Writes the whole queue anew each time. A result of player 42, named "Al", with one view has the
// line "42 416c 1", followed by one line for the view.
void StatsStore::SaveWaitingFile(bool report) {
  if (waiting_path_.empty() || !FolderInPlace()) return;
  std::string text = fmt::format("{}\n", kWaitingHeading);
  for (const WaitingWrite& write : waiting_) {
    fmt::format_to(std::back_inserter(text), "{} {} {}\n", write.xuid, Hex(write.name),
                   write.views.size());
    for (const ViewWrite& view : write.views) {
      fmt::format_to(std::back_inserter(text), "{} {}\n", view.view_id,
                     Hex(EncodeProperties(view.properties)));
    }
  }
  std::string error;
  if (filesystem::WriteFileAtomically(waiting_path_, text, &error)) {
    waiting_saved_ = true;
    if (report) {
      LOOM_LOG_WARN(kLog, "Online statistics: {} waiting results are kept in {} for the next start",
                    waiting_.size(), waiting_path_.string());
    }
  } else if (report) {
    LOOM_LOG_ERROR(kLog, "Online statistics: {} waiting results are lost: {}", waiting_.size(),
                   error);
  }
}

// Tells two kinds of bad content apart: a line that does not parse discards the whole file, while
// a result that parses but could not have been written is dropped alone. Either way the file is
// set aside.
void StatsStore::LoadWaitingFile() {
  // A link of that name leading out of the user data is not read, as no file of the user data
  // that leads out is.
  if (!filesystem::StaysInsideRoot(waiting_path_, user_data_root_)) {
    LOOM_LOG_WARN(kLog,
                  "Online statistics: the waiting results {} are refused: a link leading out of "
                  "the user data ({:08X})",
                  logging::LoggedName(waiting_path_.string()), status::kAccessDenied);
    return;
  }
  const filesystem::FileContents contents =
      filesystem::ReadRegularFile(waiting_path_, kMaxWaitingFileBytes);
  // Usually there is simply no such file, which is no error; only one that exists and cannot be
  // read is reported.
  if (!contents.ok()) {
    std::error_code error;
    if (std::filesystem::exists(waiting_path_, error)) {
      LOOM_LOG_ERROR(kLog, "Online statistics: the waiting results {} cannot be read: {}",
                     waiting_path_.string(), contents.problem());
    }
    return;
  }
  std::istringstream in(contents.bytes);
  std::string line;
  // Held apart from the queue until the whole file has parsed, so a damaged one adds nothing.
  std::vector<WaitingWrite> loaded;
  size_t refused = 0;
  size_t line_number = 1;
  bool sound = std::getline(in, line) && line == kWaitingHeading;
  while (sound && std::getline(in, line)) {
    const size_t record_line = ++line_number;
    const std::vector<std::string_view> head = Fields(line);
    WaitingWrite write;
    std::optional<uint64_t> xuid;
    std::optional<size_t> views;
    std::optional<std::string> name;
    // Each part runs only if those before it held, so the count is limited before the loop below
    // uses it. A name may have at most 15 bytes, leaving room for the terminator.
    sound = head.size() == 3 && (xuid = Decimal<uint64_t>(head[0])) &&
            (views = Decimal<size_t>(head[2])) && *views <= kMaxWaitingViews &&
            (name = Unhex(head[1])) && name->size() < kGamerNameSize;
    if (!sound) break;
    write.xuid = *xuid;
    write.name = std::move(*name);
    // The next getline overwrites the text that head points into; xuid, name and count were copied
    // out before this.
    for (size_t v = 0; sound && v < *views; ++v) {
      ++line_number;
      std::vector<std::string_view> fields;
      std::optional<uint32_t> view_id;
      std::optional<std::string> bytes;
      std::optional<std::vector<XUserProperty>> properties;
      // The line has to be read before it is split, and the order of the conditions ensures that.
      sound = std::getline(in, line) && (fields = Fields(line)).size() == 2 &&
              (view_id = Decimal<uint32_t>(fields[0])) && (bytes = Unhex(fields[1])) &&
              (properties = DecodeProperties(*bytes));
      if (sound) write.views.push_back({*view_id, std::move(*properties)});
    }
    if (!sound) break;
    const std::string why = WhyNotWritten(write.name, write.views);
    if (why.empty()) {
      loaded.push_back(std::move(write));
      continue;
    }
    ++refused;
    LOOM_LOG_ERROR(kLog,
                   "Online statistics: {}: the result on line {} (player {:016X}) is refused: {}",
                   waiting_path_.string(), record_line, write.xuid, why);
  }
  if (!sound || refused != 0) {
    // Kept for the player to look at; the sound results are written from memory.
    std::string error;
    const std::optional<std::filesystem::path> aside = filesystem::SetAside(waiting_path_, &error);
    LOOM_LOG_ERROR(kLog, "Online statistics: the waiting results {} {}; {}", waiting_path_.string(),
                   sound ? std::string("hold results no run wrote")
                         : fmt::format("are damaged (line {})", line_number),
                   aside ? fmt::format("moved aside to {}", aside->filename().string())
                         : fmt::format("they could not be moved aside ({})", error));
    // After damage even the results read before the bad line are dropped.
    if (!sound) return;
  } else {
    // The file is still in its place, so WriteWaiting removes it once the queue is empty. One that
    // was set aside must not be marked so.
    waiting_saved_ = true;
  }
  waiting_.insert(waiting_.end(), loaded.begin(), loaded.end());
  // Taken first, as WriteWaiting erases what it has written.
  const size_t count = waiting_.size();
  if (WriteWaiting(true)) {
    LOOM_LOG_INFO(kLog, "Online statistics: {} results kept by an earlier run are written", count);
  } else {
    LOOM_LOG_WARN(kLog, "Online statistics: {} results kept by an earlier run still wait", count);
    // The old file has been moved aside, so results that still wait need a new one to survive this
    // run.
    if (!waiting_saved_) SaveWaitingFile(false);
  }
}

// Ranks start at 1. In a view with 900, then 700 written second and 700 written fifth, the last
// has two rows ahead of it and ranks 3.
uint32_t StatsStore::RankOf(uint32_t view_id, int64_t rating, int64_t written) {
  rank_->Bind(1, view_id);
  rank_->Bind(2, rating);
  rank_->Bind(3, written);
  const uint32_t better = rank_->Step() == SQLITE_ROW ? static_cast<uint32_t>(rank_->Int(0)) : 0;
  rank_->Reset();
  return better + 1;
}

// Gives the user's row with its rank worked out at the time of asking, or nothing when the view
// has no row for the user.
std::optional<StoredRow> StatsStore::Find(uint32_t view_id, uint64_t xuid) {
  std::lock_guard guard(lock_);
  if (db_ == nullptr) return std::nullopt;
  // A result that waits is tried first, so a player sees it as soon as the database takes it. A
  // failure is silent and the stored boards are still read.
  if (!waiting_.empty()) WriteWaiting(false);
  find_->Bind(1, view_id);
  find_->Bind(2, static_cast<int64_t>(xuid));
  if (find_->Step() != SQLITE_ROW) {
    find_->Reset();
    return std::nullopt;
  }
  StoredRow row = ReadRow(*find_, 0);
  // Read before the reset, then passed on so that RankOf can place the row among equal ratings.
  const int64_t written = find_->Int(4);
  find_->Reset();
  row.rank = RankOf(view_id, row.rating, written);
  return row;
}

// The number of users on the board of this view, since each has one row there. It is 0 without a
// database.
uint32_t StatsStore::Total(uint32_t view_id) {
  std::lock_guard guard(lock_);
  if (db_ == nullptr) return 0;
  if (!waiting_.empty()) WriteWaiting(false);
  total_->Bind(1, view_id);
  const uint32_t total = total_->Step() == SQLITE_ROW ? static_cast<uint32_t>(total_->Int(0)) : 0;
  total_->Reset();
  return total;
}

// Returns up to count rows from first_rank on: rank 11 and count 10 skip ten rows and give ranks
// 11 to 20, fewer when the board ends sooner and none past its end.
std::vector<StoredRow> StatsStore::Page(uint32_t view_id, uint32_t first_rank, uint32_t count) {
  std::lock_guard guard(lock_);
  std::vector<StoredRow> rows;
  if (db_ == nullptr || count == 0) return rows;
  if (!waiting_.empty()) WriteWaiting(false);
  // Ranks start at 1, so 0 is read as the top; otherwise the offset would be -1 and the first row
  // would get rank 0.
  if (first_rank == 0) first_rank = 1;
  page_->Bind(1, view_id);
  page_->Bind(2, count);
  page_->Bind(3, static_cast<int64_t>(first_rank) - 1);
  while (page_->Step() == SQLITE_ROW) {
    // The rank follows from the position on the page, and agrees with RankOf because both use the
    // same order.
    rows.push_back(ReadRow(*page_, first_rank + static_cast<uint32_t>(rows.size())));
  }
  page_->Reset();
  return rows;
}

}  // namespace loom::online
