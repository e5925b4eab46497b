/*
 * Answers statistics reads and paged enumerations, a friends list without entries, session state
 * changes, statistics writes and achievement writes. The calls that take an overlapped block check
 * their arguments on the caller's thread, copy the input arrays they need, and pass a closure to
 * Answer, which may run it after the call has returned. Closures that use an enumerator or a
 * session hold a counted reference to it, but the OnlineService, the AchievementManager and the
 * results buffer are held as plain pointers and must outlive the work. Both kinds of statistics
 * read fill the buffer through ResultsWriter, whose layout has to agree with LayoutBytes. Sessions
 * and enumerators guard their state with their own mutex, since callers and queued work can reach
 * them on different threads.
 */
#include "runtime/online/online_service.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string_view>

#include "runtime/achievements/achievement_manager.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/logging/logging.h"
#include "runtime/system/service_worker.h"

namespace loom::online {
namespace {

using system::Completion;
using system::kErrorAccessDenied;
using system::kErrorInsufficientBuffer;
using system::kErrorInvalidParameter;
using system::kErrorNoMoreFiles;
using system::kErrorSuccess;

// This limits the rows of one view, not of the whole page: an enumerator over 3 column sets may
// ask for 100 rows in each, 300 in all.
constexpr uint32_t kMaxPageRows = 100;

// Null when no kernel state is current or when it has no online service; callers turn that into
// kErrorAccessDenied. It is looked up before the work is handed over, so the closure keeps the
// pointer found at the time of the call.
OnlineService* Service() {
  const kernel::KernelState* kernel = kernel::KernelState::current();
  return kernel != nullptr ? kernel->services().online : nullptr;
}

// The count and the pointer are tested before the array is walked, so a bad count never leads to a
// read. A set with zero columns passes: its rows then carry rank, rating and name but no columns.
bool ColumnSetsValid(uint32_t set_count, const XUserStatsColumnSet* columnSets) {
  if (set_count == 0 || set_count > kMaxStatsColumnSets || columnSets == nullptr) return false;
  return std::all_of(columnSets, columnSets + set_count, [](const XUserStatsColumnSet& columnSet) {
    return columnSet.numColumnIds <= kMaxStatsColumns;
  });
}

// The sum is made in 64 bits so that the products cannot wrap before the caller narrows the
// result. The order and the record types mirror the pointers set up in ResultsWriter; a change to
// one needs the same change in the other.
uint64_t LayoutBytes(uint64_t views, uint64_t rows, uint64_t columns) {
  return sizeof(XUserStatsReadResults) + views * sizeof(XUserStatsView) +
         rows * sizeof(XUserStatsRow) + columns * sizeof(XUserStatsColumn);
}

// Columns one user needs across all sets: sets of 3 and 1 columns give 4. Callers multiply this by
// the number of users or rows per view.
uint64_t RequestedColumns(std::span<const XUserStatsColumnSet> columnSets) {
  uint64_t columns = 0;
  for (const XUserStatsColumnSet& columnSet : columnSets) columns += columnSet.numColumnIds;
  return columns;
}

// Lays a read's records into the caller's buffer: the header, then every view, then every row,
// then every column, each level pointing into the next. The size computed for the same counts
// is exactly what it may fill.
class ResultsWriter {
 public:
  // `views` and `rows` must be the counts the buffer was sized with, because they fix where the
  // next array starts. Nothing here checks the buffer's length, so the caller has to have compared
  // it with the computed size already.
  ResultsWriter(XUserStatsReadResults* results, uint32_t views, uint32_t rows) : results_(results) {
    auto* bytes = reinterpret_cast<uint8_t*>(results);
    views_ = reinterpret_cast<XUserStatsView*>(bytes + sizeof(XUserStatsReadResults));
    // The arrays follow each other without padding, so `views_ + views` is both the end of the
    // views and the first row. If fewer rows are added than were planned, the gap stays before the
    // columns and no pointer has to move.
    rows_ = reinterpret_cast<XUserStatsRow*>(views_ + views);
    columns_ = reinterpret_cast<XUserStatsColumn*>(rows_ + rows);
    *results_ = XUserStatsReadResults{};
    results_->views = views_;
  }

  // The view's rows begin at the next free row, so all rows of one view must be added before the
  // next view is begun; otherwise the rows of two views would mix. The view starts with 0 rows and
  // AddRow counts them up.
  XUserStatsView& BeginView(uint32_t view_id, uint32_t total) {
    XUserStatsView& view = views_[results_->numViews++];
    view = XUserStatsView{view_id, total, 0, rows_ + row_count_};
    return view;
  }

  void AddRow(XUserStatsView& view, const XUserStatsColumnSet& columnSet, const StoredRow& stored) {
    XUserStatsRow& row = rows_[row_count_++];
    row = XUserStatsRow{};
    row.xuid = stored.xuid;
    row.rank = stored.rank;
    row.rating = stored.rating;
    // One byte is left over so that a name cut to fit still ends in the zero that the cleared row
    // put there.
    const size_t n = std::min<size_t>(stored.name.size(), kGamerNameSize - 1);
    std::memcpy(row.gamerName.data(), stored.name.data(), n);
    // Columns are packed rather than given fixed slots. With 3 requested and 2 stored, this row
    // takes 2 and the next row's columns start right behind them.
    row.columns = columns_ + column_count_;
    for (uint32_t i = 0; i < columnSet.numColumnIds; ++i) {
      const XUserStatsColumn* column = stored.Column(columnSet.columnIds[i]);
      // A column the entry lacks is left out, so numColumns can be smaller than the number
      // requested and a position in the row does not tell which column it is.
      if (column == nullptr) continue;
      columns_[column_count_++] = *column;
      ++row.numColumns;
    }
    ++view.numRows;
  }

  uint32_t rows() const { return row_count_; }

 private:
  XUserStatsReadResults* results_;
  XUserStatsView* views_;
  XUserStatsRow* rows_;
  XUserStatsColumn* columns_;
  uint32_t row_count_ = 0;
  uint32_t column_count_ = 0;
};

// Work passed here must not refer to the caller's locals or input arrays, as it may run after the
// call returns.
uint32_t Answer(system::XOverlapped* overlapped, system::ServiceWorker::Work work) {
  return system::AnswerThroughBlock(overlapped, std::move(work));
}

// For answers that carry no row count; the second value is the result word.
Completion Status(uint32_t status) { return Completion{status, 0}; }

}  // namespace

OnlineService::OnlineService(const std::filesystem::path& user_data_root, uint32_t title_id,
                             achievements::AchievementManager* achievements,
                             const filesystem::SaveFolder* save_folder)
    : store_(user_data_root.empty() ? std::filesystem::path()
                                    : StatsStorePath(user_data_root, title_id),
             user_data_root, save_folder),
      achievements_(achievements) {}

// The arguments are taken as valid: the column sets are read without a check, so XUserReadStats
// calls ColumnSetsValid first. For 5 users and sets of 3 and 1 columns the buffer holds 2 views,
// 10 rows and (3 + 1) * 5 = 20 columns, enough even if every user has every column.
uint32_t StatsReadSize(uint32_t xuid_count, uint32_t set_count,
                       const XUserStatsColumnSet* columnSets) {
  const std::span<const XUserStatsColumnSet> list(columnSets, set_count);
  return static_cast<uint32_t>(LayoutBytes(set_count, uint64_t{set_count} * xuid_count,
                                           RequestedColumns(list) * xuid_count));
}

uint32_t XUserReadStats(uint32_t title_id, uint32_t xuid_count, const uint64_t* xuids,
                        uint32_t set_count, const XUserStatsColumnSet* columnSets,
                        uint32_t* buffer_size, XUserStatsReadResults* results,
                        system::XOverlapped* overlapped) {
  (void)title_id;
  if (xuid_count == 0 || xuid_count > kMaxStatsXuids || xuids == nullptr ||
      !ColumnSetsValid(set_count, columnSets) || buffer_size == nullptr) {
    return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
  }
  const uint32_t size = StatsReadSize(xuid_count, set_count, columnSets);
  // The size query is answered directly and not through the block, since there is no work to
  // queue. It comes before the service lookup, so a size can be had without a service.
  if (results == nullptr || *buffer_size < size) {
    *buffer_size = size;
    return kErrorInsufficientBuffer;
  }
  OnlineService* service = Service();
  if (service == nullptr) return Answer(overlapped, [] { return Status(kErrorAccessDenied); });
  // The users and column sets are copied because the caller's arrays may be gone when the work
  // runs. `results` is not copied: the caller has to keep the buffer until the answer arrives.
  return Answer(
      overlapped, [service, results, users = std::vector<uint64_t>(xuids, xuids + xuid_count),
                   views = std::vector<XUserStatsColumnSet>(columnSets, columnSets + set_count)] {
        StatsStore& store = service->store();
        ResultsWriter writer(results, static_cast<uint32_t>(views.size()),
                             static_cast<uint32_t>(views.size() * users.size()));
        // Rows come out view by view and, within a view, in the order of the XUIDs. With 3 users,
        // the second view's rows are 3 to 5 of the row array.
        for (const XUserStatsColumnSet& columnSet : views) {
          XUserStatsView& view = writer.BeginView(columnSet.viewId, store.Total(columnSet.viewId));
          for (const uint64_t xuid : users) {
            std::optional<StoredRow> row = store.Find(columnSet.viewId, xuid);
            if (!row) {
              // No entry still answers with a row, so a caller that needs one row per user (the
              // song statistics) can tell "never played" from a failed read.
              row.emplace();
              // The empty row has to be given its XUID by hand; the name is known only if the XUID
              // belongs to a local user and stays empty otherwise.
              row->xuid = xuid;
              if (const auto user = kernel::FindLocalUser(xuid))
                row->name = kernel::UserName(*user);
            }
            writer.AddRow(view, columnSet, *row);
          }
        }
        return Completion{kErrorSuccess, writer.rows()};
      });
}

StatsEnumerator::StatsEnumerator(Kind kind, uint32_t first_rank, uint64_t xuid, uint32_t rows,
                                 std::vector<XUserStatsColumnSet> columnSets)
    : kind_(kind),
      first_rank_(first_rank),
      xuid_(xuid),
      rows_(rows),
      column_sets_(std::move(columnSets)) {}

// Sized for a full page in every view. A shorter page leaves part of the buffer untouched, so
// readers must go by the counts in the results and not by the buffer's size.
uint32_t StatsEnumerator::buffer_size() const {
  return static_cast<uint32_t>(LayoutBytes(column_sets_.size(),
                                           uint64_t{rows_} * column_sets_.size(),
                                           RequestedColumns(column_sets_) * rows_));
}

// The members it reads are const, so Fill needs no lock of its own and works with the same counts
// as buffer_size().
uint32_t StatsEnumerator::Fill(StatsStore& store, XUserStatsReadResults* results) const {
  ResultsWriter writer(results, static_cast<uint32_t>(column_sets_.size()),
                       static_cast<uint32_t>(rows_ * column_sets_.size()));
  for (const XUserStatsColumnSet& columnSet : column_sets_) {
    XUserStatsView& view = writer.BeginView(columnSet.viewId, store.Total(columnSet.viewId));
    uint32_t first = first_rank_;
    if (kind_ == Kind::kByXuid) {
      const std::optional<StoredRow> own = store.Find(columnSet.viewId, xuid_);
      // The view has already been begun, so it still appears with its total and 0 rows, and the
      // numbering of views matches the column sets.
      if (!own) continue;
      // Starts half a page above the user's rank. With 10 rows, rank 50 starts at 45 and the page
      // runs to 54. Rank 3 is not above 5, so it starts at 1; the test also keeps the unsigned
      // subtraction from wrapping.
      first = own->rank > rows_ / 2 ? own->rank - rows_ / 2 : 1;
    }
    for (const StoredRow& row : store.Page(columnSet.viewId, first, rows_)) {
      writer.AddRow(view, columnSet, row);
    }
  }
  return writer.rows();
}

// The exchange returns the old flag and sets it under the lock, so of several simultaneous calls
// exactly one gets true. Nothing sets the flag back; a second pass needs a new enumerator.
bool OnceEnumerator::TakeFirst() {
  std::lock_guard guard(lock_);
  return !std::exchange(enumerated_, true);
}

namespace {

// Shared by both kinds of statistics enumerator. It does not touch the store, and its errors are
// returned directly, with *buffer_size and *handle left as they were.
uint32_t CreateStatsEnumerator(StatsEnumerator::Kind kind, uint32_t first_rank, uint64_t xuid,
                               uint32_t rows, uint32_t set_count,
                               const XUserStatsColumnSet* columnSets, uint32_t* buffer_size,
                               kernel::object_ref<StatsEnumerator>* handle) {
  if (rows == 0 || rows > kMaxPageRows || !ColumnSetsValid(set_count, columnSets) ||
      buffer_size == nullptr || handle == nullptr) {
    return kErrorInvalidParameter;
  }
  // The column sets are copied into the enumerator, so the caller may free its array once this
  // returns. A first rank of 0 becomes 1 here, which lets Fill pass the rank on unchanged.
  auto enumerator = kernel::object_ref<StatsEnumerator>(
      new StatsEnumerator(kind, first_rank == 0 ? 1 : first_rank, xuid, rows,
                          std::vector<XUserStatsColumnSet>(columnSets, columnSets + set_count)));
  *buffer_size = enumerator->buffer_size();
  *handle = std::move(enumerator);
  return kErrorSuccess;
}

}  // namespace

uint32_t XUserCreateStatsEnumeratorByRank(uint32_t title_id, uint32_t first_rank, uint32_t rows,
                                          uint32_t set_count, const XUserStatsColumnSet* columnSets,
                                          uint32_t* buffer_size,
                                          kernel::object_ref<StatsEnumerator>* handle) {
  (void)title_id;
  // The XUID 0 is only a filler: Fill looks at it for kByXuid alone.
  return CreateStatsEnumerator(StatsEnumerator::Kind::kByRank, first_rank, 0, rows, set_count,
                               columnSets, buffer_size, handle);
}

uint32_t XUserCreateStatsEnumeratorByXuid(uint32_t title_id, uint64_t xuid, uint32_t rows,
                                          uint32_t set_count, const XUserStatsColumnSet* columnSets,
                                          uint32_t* buffer_size,
                                          kernel::object_ref<StatsEnumerator>* handle) {
  (void)title_id;
  // The first rank 1 is a filler: for kByXuid, Fill replaces it with a rank worked out from each
  // view's own entry.
  return CreateStatsEnumerator(StatsEnumerator::Kind::kByXuid, 1, xuid, rows, set_count, columnSets,
                               buffer_size, handle);
}

uint32_t XEnumerate(StatsEnumerator* enumerator, void* buffer, uint32_t buffer_size,
                    uint32_t* items_returned, system::XOverlapped* overlapped) {
  // Cleared before any check, so the count reads 0 on every failure and also while a call with a
  // block is pending.
  if (items_returned != nullptr) *items_returned = 0;
  if (enumerator == nullptr || buffer == nullptr) {
    return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
  }
  // This must stay ahead of TakeFirst: a buffer that is too small then does not use up the page,
  // and the caller can try again with a larger one.
  if (buffer_size < enumerator->buffer_size()) return kErrorInsufficientBuffer;
  // The page is claimed on the caller's thread before the work is queued, so a second call made
  // while the first is still running already finds nothing more.
  if (!enumerator->TakeFirst()) return Answer(overlapped, [] { return Status(kErrorNoMoreFiles); });
  OnlineService* service = Service();
  if (service == nullptr) return Answer(overlapped, [] { return Status(kErrorAccessDenied); });
  auto* results = static_cast<XUserStatsReadResults*>(buffer);
  // The closure holds its own reference, so the caller may close the enumerator while the page is
  // still being filled.
  const uint32_t answer =
      Answer(overlapped, [service, results, held = kernel::RetainObject(enumerator),
                          sync = overlapped == nullptr, items_returned] {
        const uint32_t rows = held->Fill(service->store(), results);
        // With a block the caller may have returned by now and `items_returned` could point at a
        // dead local, so it is written only for a synchronous call. The block gets the count
        // through the completion instead.
        if (sync && items_returned != nullptr) *items_returned = rows;
        return Completion{kErrorSuccess, rows};
      });
  return answer;
}

uint32_t XFriendsCreateEnumerator(uint32_t user_index, uint32_t first, uint32_t count,
                                  uint32_t* buffer_size,
                                  kernel::object_ref<FriendsEnumerator>* handle) {
  (void)first;
  if (count == 0 || count > kMaxFriends || buffer_size == nullptr || handle == nullptr) {
    return kErrorInvalidParameter;
  }
  // Only the online sign-in state is accepted here, while XSessionCreate refuses just the state of
  // nobody signed in.
  if (kernel::XUserGetSigninState(user_index) != kernel::kSignInStateOnline) {
    return kernel::kNoSuchUser;
  }
  *buffer_size = count * static_cast<uint32_t>(sizeof(XOnlineFriend));
  *handle = kernel::object_ref<FriendsEnumerator>(new FriendsEnumerator);
  return kErrorSuccess;
}

// The first call succeeds with 0 items and later ones report no more files. The buffer is never
// written, which is why its size is not checked.
uint32_t XEnumerate(FriendsEnumerator* enumerator, XOnlineFriend* buffer, uint32_t buffer_size,
                    uint32_t* items_returned, system::XOverlapped* overlapped) {
  (void)buffer_size;
  if (items_returned != nullptr) *items_returned = 0;
  if (enumerator == nullptr || buffer == nullptr) {
    return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
  }
  const uint32_t status = enumerator->TakeFirst() ? kErrorSuccess : kErrorNoMoreFiles;
  return Answer(overlapped, [status] { return Status(status); });
}

// A snapshot: the state may change as soon as the lock is released. To act on a state, use
// Advance, which tests and changes it in one step.
OnlineSession::State OnlineSession::state() const {
  std::lock_guard guard(lock_);
  return state_;
}

// Returns a copy, so the caller can walk it without the lock while AddMembers extends the
// original.
std::vector<uint64_t> OnlineSession::members() const {
  std::lock_guard guard(lock_);
  return members_;
}

// Test and change happen under one lock, so when two calls compete to leave the same state only
// one succeeds.
bool OnlineSession::Advance(State from, State to) {
  std::lock_guard guard(lock_);
  if (state_ != from) return false;
  state_ = to;
  return true;
}

// Members are appended as given, so an XUID that joins twice is listed twice. A session still
// being created or already deleted takes none.
bool OnlineSession::AddMembers(const std::vector<uint64_t>& xuids) {
  std::lock_guard guard(lock_);
  if (state_ != State::kCreated && state_ != State::kStarted) return false;
  members_.insert(members_.end(), xuids.begin(), xuids.end());
  return true;
}

namespace {

using SessionState = OnlineSession::State;

// The move takes place when the work runs, not when the call is made, so the state is judged at
// that moment. The retained reference keeps the session alive until then.
uint32_t SessionStep(OnlineSession* session, SessionState from, SessionState to,
                     system::XOverlapped* overlapped) {
  if (session == nullptr) return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
  return Answer(overlapped, [held = kernel::RetainObject(session), from, to] {
    return Status(held->Advance(from, to) ? kErrorSuccess : kErrorAccessDenied);
  });
}

}  // namespace

uint32_t XSessionCreate(uint32_t flags, uint32_t user_index, uint32_t public_slots,
                        uint32_t private_slots, uint64_t* nonce, XSessionInfo* info,
                        system::XOverlapped* overlapped,
                        kernel::object_ref<OnlineSession>* handle) {
  if (handle == nullptr || public_slots + private_slots == 0) {
    return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
  }
  if (kernel::XUserGetSigninState(user_index) == kernel::kSignInStateNone) {
    return Answer(overlapped, [] { return Status(kernel::kNoSuchUser); });
  }
  // The session starts in kCreating. Copying it into *handle gives the caller one reference while
  // the local one is moved into the closure below.
  auto session = kernel::object_ref<OnlineSession>(new OnlineSession(user_index));
  *handle = session;
  // Only bit 0 of the flags is looked at. Without it the nonce and the session info are left
  // untouched, so a caller that sets no host bit keeps the values it passed in.
  const bool host = (flags & 1u) != 0;
  if (host) {
    std::random_device random;
    // One draw gives 32 bits, so two are joined: the first term is widened before the shift, which
    // would otherwise push its bits out.
    if (nonce != nullptr) *nonce = (uint64_t{random()} << 32) | random();
    if (info != nullptr) {
      for (uint8_t& b : info->bytes) b = static_cast<uint8_t>(random());
    }
  }
  // This step fails if the session was deleted before the work ran, since XSessionDelete accepts
  // kCreating too.
  return Answer(overlapped, [held = std::move(session)] {
    return Status(held->Advance(SessionState::kCreating, SessionState::kCreated)
                      ? kErrorSuccess
                      : kErrorAccessDenied);
  });
}

uint32_t XSessionJoinRemote(OnlineSession* session, uint32_t count, const uint64_t* xuids,
                            const uint32_t* private_slots, system::XOverlapped* overlapped) {
  (void)private_slots;
  if (session == nullptr || count == 0 || xuids == nullptr) {
    return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
  }
  // The XUIDs are copied for the closure; whether the session can take them is decided by
  // AddMembers when the work runs.
  return Answer(overlapped, [held = kernel::RetainObject(session),
                             users = std::vector<uint64_t>(xuids, xuids + count)] {
    return Status(held->AddMembers(users) ? kErrorSuccess : kErrorAccessDenied);
  });
}

uint32_t XSessionStart(OnlineSession* session, uint32_t flags, system::XOverlapped* overlapped) {
  (void)flags;
  return SessionStep(session, SessionState::kCreated, SessionState::kStarted, overlapped);
}

// Goes back to kCreated and not to a state of its own, so the same session can be started again
// for another round.
uint32_t XSessionEnd(OnlineSession* session, system::XOverlapped* overlapped) {
  return SessionStep(session, SessionState::kStarted, SessionState::kCreated, overlapped);
}

uint32_t XSessionDelete(OnlineSession* session, system::XOverlapped* overlapped) {
  if (session == nullptr) return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
  return Answer(overlapped, [held = kernel::RetainObject(session)] {
    // Advance needs an exact starting state, so each live state is tried in turn until one
    // matches. A second delete finds kDeleted, matches none and is refused. The object itself
    // lives on until its last reference is dropped.
    const bool deleted = held->Advance(SessionState::kCreated, SessionState::kDeleted) ||
                         held->Advance(SessionState::kStarted, SessionState::kDeleted) ||
                         held->Advance(SessionState::kCreating, SessionState::kDeleted);
    return Status(deleted ? kErrorSuccess : kErrorAccessDenied);
  });
}

uint32_t XSessionWriteStats(OnlineSession* session, uint64_t xuid, uint32_t view_count,
                            const XSessionViewProperties* views, system::XOverlapped* overlapped) {
  if (session == nullptr || view_count == 0 || views == nullptr) {
    return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
  }
  std::vector<ViewWrite> writes;
  writes.reserve(view_count);
  for (const XSessionViewProperties& view : std::span(views, view_count)) {
    // A view without properties may have a null pointer. One bad view rejects the whole call
    // before anything has been queued, so no part of the result is stored.
    if (view.numProperties != 0 && view.properties == nullptr) {
      return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
    }
    ViewWrite& write = writes.emplace_back();
    write.view_id = view.viewId;
    for (const XUserProperty& p : std::span(view.properties, view.numProperties)) {
      // Only numbers are kept; a text or binary value has nothing here to point at later.
      if (p.value.type == kDataUnicode || p.value.type == kDataBinary) continue;
      // Copied by value, because `view.properties` points into the caller's memory and copying the
      // view alone would not be enough.
      write.properties.push_back(p);
    }
  }
  OnlineService* service = Service();
  if (service == nullptr) return Answer(overlapped, [] { return Status(kErrorAccessDenied); });
  return Answer(overlapped, [service, held = kernel::RetainObject(session), xuid,
                             writes = std::move(writes)] {
    // Checked inside the work, so a start that is still pending at the time of the call counts if
    // it has finished by now.
    if (held->state() != SessionState::kStarted) return Status(kErrorAccessDenied);
    const auto user = kernel::FindLocalUser(xuid);
    // An XUID that is not a local user's is still written, with an empty name.
    const std::string name = user ? kernel::UserName(*user) : std::string();
    return Status(service->store().Write(xuid, name, writes) ? kErrorSuccess : kErrorAccessDenied);
  });
}

uint32_t XUserWriteAchievements(uint32_t count, const XUserAchievement* achievements,
                                system::XOverlapped* overlapped) {
  // A count of 0 is accepted even with a null array; the loop below then does nothing and the call
  // succeeds.
  if (count != 0 && achievements == nullptr) {
    return Answer(overlapped, [] { return Status(kErrorInvalidParameter); });
  }
  OnlineService* service = Service();
  achievements::AchievementManager* manager =
      service != nullptr ? service->achievements() : nullptr;
  if (manager == nullptr) return Answer(overlapped, [] { return Status(kErrorAccessDenied); });
  return Answer(overlapped, [manager, records = std::vector<XUserAchievement>(
                                          achievements, achievements + count)] {
    uint32_t status = kErrorSuccess;
    // There is no step in the loop's header because the inner loop moves `i` on; it takes at least
    // one record each time, so the outer loop ends.
    for (size_t i = 0; i < records.size();) {
      const uint32_t user = records[i].userIndex;
      std::vector<uint32_t> ids;
      // Only neighbouring records of one user are gathered. Users 0, 0, 1, 0 make three requests:
      // two ids for user 0, one for user 1, then one more for user 0.
      for (; i < records.size() && records[i].userIndex == user; ++i) {
        ids.push_back(records[i].achievementId);
      }
      // A failed request does not stop the ones after it, but the failure is kept as the final
      // status. An error therefore does not mean that nothing was unlocked.
      if (manager->WriteAchievements(user, ids) != status::kSuccess) status = kErrorAccessDenied;
    }
    return Status(status);
  });
}

}  // namespace loom::online
