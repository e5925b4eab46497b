/*
 * Reads online statistics asynchronously, either for a list of users or as a page of a
 * leaderboard, and converts the rows to the game's own format. Both readers follow one order:
 * Init, add column sets (and users for the first), Start, Poll until it returns true, then
 * FormatRows before the next Reset. While a read is busy its inputs cannot be changed and its rows
 * cannot be read. The two share the column-set list, the polling logic and the row conversion, and
 * differ in how a read is started.
 */
#include "game/online/stats_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/foundation/crt.h"
#include "game/module_data.h"
#include "game/online/online_calls.h"

namespace game {
namespace {

using loom::system::kErrorInsufficientBuffer;
using loom::system::kErrorIoPending;

// The value type a column of this data type becomes, or none.
bool ValueType(uint8_t dataType, uint32_t* type) {
  switch (dataType) {
    case online::kDataInt32:
      *type = StatsValue::kInt32;
      return true;
    case online::kDataInt64:
      *type = StatsValue::kInt64;
      return true;
    case online::kDataDouble:
      *type = StatsValue::kDouble;
      return true;
    case online::kDataFloat:
      *type = StatsValue::kFloat;
      return true;
    case online::kDataDateTime:
      *type = StatsValue::kDateTime;
      return true;
    default:
      return false;
  }
}

// Returns null instead of throwing when memory runs out; both Start methods test for that.
std::unique_ptr<uint8_t[]> AllocateResults(uint32_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

const online::XUserStatsReadResults* Results(const std::unique_ptr<uint8_t[]>& buffer) {
  return reinterpret_cast<const online::XUserStatsReadResults*>(buffer.get());
}

// The poll of both readers: done and failed when idle, the reset on an error.
template <typename Reader>
bool PollRead(Reader& reader, bool initialised, bool& busy, LiveTask* task, uint8_t* failed) {
  *failed = 1;
  // An idle reader answers "done" with the failed flag set, so a caller waiting for true does not
  // wait forever on a read that was not started.
  if (!initialised || !busy) return true;
  if (!task->IsComplete()) return false;
  // On an error the reset also frees the results, so a later FormatRows returns 0 rows.
  if (task->GetExtendedError() != 0) {
    reader.Reset();
    return true;
  }
  // Only the task is reset here. The results stay, and clearing busy is what lets FormatRows read
  // them.
  task->CancelAndReset();
  busy = false;
  *failed = 0;
  return true;
}

}  // namespace

// Value payloads keep their old bits; the type kNone and the count of 0 mark them as unused.
void StatsRow::Clear() {
  xuid = 0;
  name[0] = 0;
  viewId = 0;
  rank = 0;
  rating = 0;
  for (StatsValue& v : values) {
    v.columnId = 0;
    v.type = StatsValue::kNone;
  }
  count = 0;
}

// Copies only the counted values. Those beyond count in the destination keep what they held, so
// readers must stop at count.
void StatsRow::CopyFrom(const StatsRow& source) {
  xuid = source.xuid;
  name = source.name;
  viewId = source.viewId;
  rank = source.rank;
  rating = source.rating;
  count = std::min(source.count, kStatsRowValues);
  std::copy_n(source.values.begin(), count, values.begin());
}

void FormatGamerName(std::array<char16_t, kGamerNameUnits>& out, std::string_view name) {
  // The console prints the 8-bit name with truncation into 16 units; each byte is one unit.
  const std::string text = FormatOneString(md::Data().kRecordNameFormat,
                                           name.substr(0, name.find('\0')), kGamerNameUnits);
  size_t i = 0;
  for (; i < text.size() && i + 1 < kGamerNameUnits; ++i) {
    // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
    // 0x00E9, not 0xFFE9.
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
  }
  out[i] = 0;
}

// Returns a pointer into the results, not a copy, so it must not be used after the buffer is
// freed. Null when the view is absent.
const online::XUserStatsView* FindStatsView(const online::XUserStatsReadResults& results,
                                            uint32_t viewId) {
  for (uint32_t i = 0; i < results.numViews; ++i) {
    if (results.views[i].viewId == viewId) return &results.views[i];
  }
  return nullptr;
}

// Fills at most maximum rows and returns how many were written: a view of 3 rows with a maximum of
// 10 gives 3. Each row is built in a cleared scratch row first, so nothing carries over from the
// row before.
uint32_t FormatViewRows(const online::XUserStatsView& view, StatsRow* rows, uint32_t maximum) {
  uint32_t written = 0;
  StatsRow scratch;
  for (uint32_t r = 0; r < view.numRows && written < maximum; ++r) {
    const online::XUserStatsRow& row = view.rows[r];
    scratch.Clear();
    // The length is bounded by the array, since a name filling it completely would have no
    // terminator.
    const std::string_view name(row.gamerName.data(),
                                strnlen(row.gamerName.data(), row.gamerName.size()));
    FormatGamerName(scratch.name, name);
    scratch.xuid = row.xuid;
    scratch.rank = row.rank;
    scratch.rating = row.rating;
    scratch.viewId = view.viewId;
    for (uint32_t c = 0; c < row.numColumns && scratch.count < kStatsRowValues; ++c) {
      const online::XUserStatsColumn& column = row.columns[c];
      uint32_t type = 0;
      // A column of an unsupported type is skipped without leaving a gap: int32, unsupported,
      // float become values 0 and 1 with a count of 2. Values must therefore be identified by
      // columnId, not by position.
      if (!ValueType(column.value.type, &type)) continue;
      StatsValue& value = scratch.values[scratch.count++];
      value.columnId = column.columnId;
      value.type = type;
      // Copies the raw bits without converting them; the type stored above tells which member to
      // read.
      std::memcpy(&value.value, &column.value.value, sizeof(value.value));
    }
    rows[written++].CopyFrom(scratch);
  }
  return written;
}

bool StatsColumnSetList::Add(uint32_t viewId, const ColumnList& columns, bool clearFirst) {
  // The list is emptied before the checks, so a refused add with clearFirst still drops the
  // earlier sets.
  if (clearFirst) count_ = 0;
  if (count_ >= kCapacity || columns.count > kStatsRowValues) return false;
  online::XUserStatsColumnSet& columnSet = column_sets_[count_];
  columnSet.viewId = viewId;
  columnSet.numColumnIds = columns.count;
  for (uint32_t i = 0; i < columns.count; ++i) {
    columnSet.columnIds[i] = static_cast<uint16_t>(columns.ids[i]);
  }
  ++count_;
  return true;
}

StatsReader::~StatsReader() { Destroy(); }

// Repeated calls change nothing; after Destroy a call allocates everything anew.
bool StatsReader::Init() {
  if (initialised_) return true;
  xuids_ = std::make_unique<std::array<uint64_t, kXuidCapacity>>();
  column_sets_ = std::make_unique<StatsColumnSetList>();
  task_ = std::make_unique<LiveTask>();
  initialised_ = true;
  return true;
}

bool StatsReader::SetUsers(const uint64_t* xuids, uint32_t count) {
  // Refused while busy because the running read was given a pointer to this array. On refusal the
  // previous users stay in place.
  if (!initialised_ || busy_ || xuids == nullptr || count == 0 || count > kXuidCapacity) {
    return false;
  }
  std::copy_n(xuids, count, xuids_->begin());
  xuidCount_ = count;
  return true;
}

bool StatsReader::AddColumnSet(uint32_t viewId, const ColumnList* columns, bool clearFirst) {
  if (!initialised_ || busy_ || columns == nullptr) return false;
  return column_sets_->Add(viewId, *columns, clearFirst);
}

bool StatsReader::Start(uint32_t titleId) {
  if (!initialised_) return false;
  // The old read is cancelled before its buffer is freed, since it could still be writing there.
  task_->CancelAndReset();
  results_.reset();
  busy_ = false;
  if (column_sets_->count() == 0 || xuidCount_ == 0) return false;
  OnlineCalls& calls = Online();
  uint32_t size = 0;
  // The first call passes no buffer and no overlapped, only to learn the size. "Insufficient
  // buffer" with a size above 0 is the one answer accepted.
  if (calls.XUserReadStats(titleId, xuidCount_, xuids_->data(), column_sets_->count(),
                           column_sets_->data(), &size, nullptr,
                           nullptr) != kErrorInsufficientBuffer ||
      size == 0) {
    return false;
  }
  results_ = AllocateResults(size);
  if (!results_) return false;
  // The second call does the real read. Anything but "pending" counts as a failure, as Poll
  // depends on the task to complete.
  if (calls.XUserReadStats(titleId, xuidCount_, xuids_->data(), column_sets_->count(),
                           column_sets_->data(), &size,
                           reinterpret_cast<online::XUserStatsReadResults*>(results_.get()),
                           task_->Overlapped()) != kErrorIoPending) {
    Reset();
    return false;
  }
  busy_ = true;
  return true;
}

bool StatsReader::Poll(uint8_t* failed) {
  return PollRead(*this, initialised_, busy_, task_.get(), failed);
}

uint32_t StatsReader::FormatRows(uint32_t viewId, StatsRow* rows, uint32_t maximum) const {
  // The busy test keeps out rows that are still being filled; Poll has to return true first.
  if (!initialised_ || rows == nullptr || maximum == 0 || busy_ || !results_) return 0;
  const online::XUserStatsView* view = FindStatsView(*Results(results_), viewId);
  return view != nullptr ? FormatViewRows(*view, rows, maximum) : 0;
}

// Keeps the users and column sets, so Start can repeat the same read without adding them again.
void StatsReader::Reset() {
  if (!initialised_) return;
  task_->CancelAndReset();
  results_.reset();
  busy_ = false;
}

void StatsReader::Destroy() {
  // Must come first: it needs initialised_ and the task to cancel a running read before the arrays
  // given to that read are freed.
  Reset();
  task_.reset();
  column_sets_.reset();
  xuids_.reset();
  xuidCount_ = 0;
  initialised_ = false;
  busy_ = false;
}

LeaderboardReader::~LeaderboardReader() { Destroy(); }

bool LeaderboardReader::Init() {
  if (initialised_) return true;
  column_sets_ = std::make_unique<StatsColumnSetList>();
  task_ = std::make_unique<LiveTask>();
  initialised_ = true;
  return true;
}

bool LeaderboardReader::AddColumnSet(uint32_t viewId, const ColumnList* columns, bool clearFirst) {
  if (!initialised_ || busy_ || columns == nullptr) return false;
  return column_sets_->Add(viewId, *columns, clearFirst);
}

// Common start for both leaderboard reads. The callback creates the enumerator and reports the
// buffer size it needs, returning 0 on success. It runs only after the initialised_ check, so it
// can use column_sets_ freely.
template <typename Create>
bool LeaderboardReader::Start(uint32_t rows, Create create) {
  if (!initialised_) return false;
  // Closes the previous enumerator and frees its results before the callback stores a new one.
  Reset();
  if (column_sets_->count() == 0 || rows == 0) return false;
  uint32_t size = 0;
  if (create(&size) != 0) return false;
  if (size == 0) return false;
  results_ = AllocateResults(size);
  if (!results_) return false;
  if (Online().XEnumerate(enumerator_.get(), results_.get(), size, task_->Overlapped()) !=
      kErrorIoPending) {
    Reset();
    return false;
  }
  busy_ = true;
  return true;
}

bool LeaderboardReader::StartByRank(uint32_t titleId, uint32_t firstRank, uint32_t rows) {
  return Start(rows, [&](uint32_t* size) {
    // Ranks start at 1, so a first rank of 0 is read as 1: rank 0 with 10 rows asks for the 10
    // rows from rank 1.
    return Online().XUserCreateStatsEnumeratorByRank(titleId, firstRank == 0 ? 1 : firstRank, rows,
                                                     column_sets_->count(), column_sets_->data(),
                                                     size, &enumerator_);
  });
}

bool LeaderboardReader::StartAroundUser(uint32_t titleId, const uint64_t* xuid, uint32_t rows) {
  // Tested here because the callback dereferences the pointer.
  if (xuid == nullptr) return false;
  return Start(rows, [&](uint32_t* size) {
    return Online().XUserCreateStatsEnumeratorByXuid(titleId, *xuid, rows, column_sets_->count(),
                                                     column_sets_->data(), size, &enumerator_);
  });
}

bool LeaderboardReader::Poll(uint8_t* failed) {
  return PollRead(*this, initialised_, busy_, task_.get(), failed);
}

uint32_t LeaderboardReader::FormatRows(uint32_t viewId, StatsRow* rows, uint32_t maximum,
                                       uint32_t* total) const {
  *total = 0;
  if (!initialised_ || rows == nullptr || maximum == 0 || busy_ || !results_) return 0;
  const online::XUserStatsView* view = FindStatsView(*Results(results_), viewId);
  if (view == nullptr) return 0;
  *total = view->totalViewRows;
  return FormatViewRows(*view, rows, maximum);
}

void LeaderboardReader::Reset() {
  if (!initialised_) return;
  // Cancelling comes first, as a running enumeration uses both the enumerator and the results
  // buffer released next.
  task_->CancelAndReset();
  enumerator_.reset();
  results_.reset();
  busy_ = false;
}

void LeaderboardReader::Destroy() {
  Reset();
  task_.reset();
  column_sets_.reset();
  initialised_ = false;
  busy_ = false;
}

}  // namespace game
