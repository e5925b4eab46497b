// game/online/stats_reader.h: online statistics reads and leaderboard pages, and the game's
// display rows they turn into. The statistics reader reads chosen users' rows in up to ten views
// with one request; the leaderboard reader fetches one page of up to ten views by rank or around
// a user. Both convert a view's rows into StatsRow the same way.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "game/online/live_task.h"
#include "runtime/kernel/xobject.h"
#include "runtime/online/online_service.h"

namespace game {

namespace online = loom::online;

// One column value of a statistics view, as the game keeps and writes it.
struct StatsValue {
  static constexpr uint32_t kInt32 = 0;
  static constexpr uint32_t kInt64 = 1;
  static constexpr uint32_t kDouble = 2;
  static constexpr uint32_t kFloat = 3;
  static constexpr uint32_t kDateTime = 4;  // a 64-bit file time
  static constexpr uint32_t kNone = 255;    // not filled in

  uint32_t columnId = 0;
  uint32_t type = kNone;
  online::XUserValue value{.int64 = 0};
};
static_assert(sizeof(StatsValue) == 16);

inline constexpr uint32_t kStatsRowValues = 64;
inline constexpr size_t kGamerNameUnits = 16;  // with the terminator

// One display row of a read or a page.
struct StatsRow {
  uint64_t xuid = 0;
  std::array<char16_t, kGamerNameUnits> name{};
  uint32_t viewId = 0;
  uint32_t rank = 0;
  int64_t rating = 0;
  std::array<StatsValue, kStatsRowValues> values{};
  uint32_t count = 0;

  // Every field 0, the name empty, each value's id 0 and type empty (their bytes stay).
  void Clear();
  // The identity, view, rank, rating and count, then the first `count` values; later values of
  // this row stay as they were.
  void CopyFrom(const StatsRow& source);
};

// The columns a caller asks for (the low 16 bits of each id are used).
struct ColumnList {
  std::array<uint32_t, kStatsRowValues> ids{};
  uint32_t count = 0;
};

// The 8-bit gamer name printed through the game's name format into a 16-unit name: 15 units at
// most and the terminator, whatever the name's length.
void FormatGamerName(std::array<char16_t, kGamerNameUnits>& out, std::string_view name);

// The rows of one view of a results buffer as display rows, at most `maximum`; the count
// written. Columns of a type a row cannot show (context, text, binary, null) are left out, and
// a row keeps at most 64 values.
uint32_t FormatViewRows(const online::XUserStatsView& view, StatsRow* rows, uint32_t maximum);
// The first view of the results with that id, or null.
const online::XUserStatsView* FindStatsView(const online::XUserStatsReadResults& results,
                                            uint32_t viewId);

// The view columnSets of a request: at most ten, each of at most 64 columns.
class StatsColumnSetList {
 public:
  static constexpr uint32_t kCapacity = 10;

  // Refused at ten columnSets or for more than 64 columns; `clearFirst` empties the list first.
  bool Add(uint32_t viewId, const ColumnList& columns, bool clearFirst);
  uint32_t count() const { return count_; }
  const online::XUserStatsColumnSet* data() const { return column_sets_.data(); }
  void Clear() { count_ = 0; }

 private:
  std::array<online::XUserStatsColumnSet, kCapacity> column_sets_{};
  uint32_t count_ = 0;
};

class StatsReader {
 public:
  static constexpr uint32_t kXuidCapacity = 101;

  StatsReader() = default;
  ~StatsReader();
  StatsReader(const StatsReader&) = delete;
  StatsReader& operator=(const StatsReader&) = delete;

  // True once initialised (at once when it already was).
  bool Init();
  // 1 to 101 users, not while busy.
  bool SetUsers(const uint64_t* xuids, uint32_t count);
  bool AddColumnSet(uint32_t viewId, const ColumnList* columns, bool clearFirst);
  // Abandons what ran before, then asks the size and starts the read; true when it runs.
  bool Start(uint32_t titleId);
  // True when done; *failed is 0 only for a read that completed without error.
  bool Poll(uint8_t* failed);
  uint32_t FormatRows(uint32_t viewId, StatsRow* rows, uint32_t maximum) const;
  // Cancels a running read and drops its results; users and columnSets stay.
  void Reset();
  void Destroy();

  bool initialised() const { return initialised_; }
  bool busy() const { return busy_; }

 private:
  bool initialised_ = false;
  bool busy_ = false;
  uint32_t xuidCount_ = 0;
  std::unique_ptr<std::array<uint64_t, kXuidCapacity>> xuids_;
  std::unique_ptr<StatsColumnSetList> column_sets_;
  std::unique_ptr<LiveTask> task_;
  std::unique_ptr<uint8_t[]> results_;
};

class LeaderboardReader {
 public:
  LeaderboardReader() = default;
  ~LeaderboardReader();
  LeaderboardReader(const LeaderboardReader&) = delete;
  LeaderboardReader& operator=(const LeaderboardReader&) = delete;

  bool Init();
  bool AddColumnSet(uint32_t viewId, const ColumnList* columns, bool clearFirst);
  // A page of `rows` rows per view from `firstRank` on (0 asks for 1).
  bool StartByRank(uint32_t titleId, uint32_t firstRank, uint32_t rows);
  // A page of `rows` rows per view around the user.
  bool StartAroundUser(uint32_t titleId, const uint64_t* xuid, uint32_t rows);
  bool Poll(uint8_t* failed);
  // *total is always written: 0, or the found view's total rows.
  uint32_t FormatRows(uint32_t viewId, StatsRow* rows, uint32_t maximum, uint32_t* total) const;
  // Cancels, closes the enumerator and drops the results; the columnSets stay.
  void Reset();
  void Destroy();

  bool initialised() const { return initialised_; }
  bool busy() const { return busy_; }

 private:
  template <typename Create>
  bool Start(uint32_t rows, Create create);

  bool initialised_ = false;
  bool busy_ = false;
  std::unique_ptr<StatsColumnSetList> column_sets_;
  std::unique_ptr<LiveTask> task_;
  std::unique_ptr<uint8_t[]> results_;
  loom::kernel::object_ref<online::StatsEnumerator> enumerator_;
};

}  // namespace game
