// runtime/online: the local stand-in for the console's online services: leaderboards and
// statistics (kept by StatsStore in SQLite under the user data root), statistics sessions,
// friends (none), and achievement writes (through the title's AchievementManager).
//
// Calls follow the console: with a completion block the work goes to the runtime's
// ServiceWorker and the call answers 997, every other answer then arriving through the block; a
// size query answers 122 with the exact size. Nothing touches SQLite on the caller's thread when
// a block is given, so the game's main thread never waits on the database. Enumerators and
// sessions are counted handles (CloseHandle); a request still running holds its own reference.
//
// Ranks: rating high first, ties in the order the ratings were written, from 1. A read gives one
// row per XUID per view with the requested columns only; a user with no entry gets rank 0,
// rating 0 and no columns. A page by rank starts at the rank asked (0 reads as 1); a page around
// a user is centred on the user's rank and empty when the user has no entry.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/kernel/ref_counted.h"
#include "runtime/kernel/xobject.h"
#include "runtime/online/stats_records.h"
#include "runtime/online/stats_store.h"
#include "runtime/system/overlapped.h"

namespace loom::achievements {
class AchievementManager;
}

namespace loom::filesystem {
class SaveFolder;
}

namespace loom::online {

inline constexpr uint32_t kMaxStatsXuids = 101;
inline constexpr uint32_t kMaxStatsColumnSets = 64;
inline constexpr uint32_t kMaxFriends = 100;

class OnlineService {
 public:
  // The title's statistics file under `user_data_root` (empty: in memory). `achievements` may be
  // null (achievement writes then fail) and must outlive the service, as `save_folder` (the
  // user-data folder, see StatsStore) must when given.
  OnlineService(const std::filesystem::path& user_data_root, uint32_t title_id,
                achievements::AchievementManager* achievements,
                const filesystem::SaveFolder* save_folder = nullptr);

  StatsStore& store() { return store_; }
  achievements::AchievementManager* achievements() const { return achievements_; }

 private:
  StatsStore store_;
  achievements::AchievementManager* const achievements_;
};

// The bytes a read of these columnSets for `xuid_count` users needs.
uint32_t StatsReadSize(uint32_t xuid_count, uint32_t set_count,
                       const XUserStatsColumnSet* columnSets);

// Reads each user's row in each view. A size query (no results, or a buffer too small) answers
// 122 with the size in *buffer_size. 87 for no users or more than 101, no columnSets or more than
// 64, or a columnSet of more than 64 columns.
uint32_t XUserReadStats(uint32_t title_id, uint32_t xuid_count, const uint64_t* xuids,
                        uint32_t set_count, const XUserStatsColumnSet* columnSets,
                        uint32_t* buffer_size, XUserStatsReadResults* results,
                        system::XOverlapped* overlapped);

// An enumeration handle that gives its items once; every later XEnumerate finds nothing more.
class OnceEnumerator : public kernel::RefCounted {
 public:
  // True the first time only.
  bool TakeFirst();

 private:
  std::mutex lock_;
  bool enumerated_ = false;
};

class StatsEnumerator : public OnceEnumerator {
 public:
  enum class Kind : uint8_t { kByRank, kByXuid };
  StatsEnumerator(Kind kind, uint32_t first_rank, uint64_t xuid, uint32_t rows,
                  std::vector<XUserStatsColumnSet> columnSets);

  uint32_t buffer_size() const;
  // Fills the buffer (at least buffer_size() bytes) from the store; the row count.
  uint32_t Fill(StatsStore& store, XUserStatsReadResults* results) const;

 private:
  const Kind kind_;
  const uint32_t first_rank_;
  const uint64_t xuid_;
  const uint32_t rows_;
  const std::vector<XUserStatsColumnSet> column_sets_;
};

// A page of `rows` rows per view from `first_rank` on (0 reads as 1). 0, the buffer size for
// XEnumerate and the handle; 87 for no rows, no columnSets or a columnSet of more than 64 columns.
uint32_t XUserCreateStatsEnumeratorByRank(uint32_t title_id, uint32_t first_rank, uint32_t rows,
                                          uint32_t set_count, const XUserStatsColumnSet* columnSets,
                                          uint32_t* buffer_size,
                                          kernel::object_ref<StatsEnumerator>* handle);
// A page of `rows` rows per view centred on the user's rank.
uint32_t XUserCreateStatsEnumeratorByXuid(uint32_t title_id, uint64_t xuid, uint32_t rows,
                                          uint32_t set_count, const XUserStatsColumnSet* columnSets,
                                          uint32_t* buffer_size,
                                          kernel::object_ref<StatsEnumerator>* handle);
// The page, once (the result word is the number of rows); 18 on every later call, 122 for a
// buffer smaller than the enumerator's size.
uint32_t XEnumerate(StatsEnumerator* enumerator, void* buffer, uint32_t buffer_size,
                    uint32_t* items_returned, system::XOverlapped* overlapped);

class FriendsEnumerator : public OnceEnumerator {};

// The local service knows no friends: a signed-in user's enumeration gives 0 records.
uint32_t XFriendsCreateEnumerator(uint32_t user_index, uint32_t first, uint32_t count,
                                  uint32_t* buffer_size,
                                  kernel::object_ref<FriendsEnumerator>* handle);
uint32_t XEnumerate(FriendsEnumerator* enumerator, XOnlineFriend* buffer, uint32_t buffer_size,
                    uint32_t* items_returned, system::XOverlapped* overlapped);

// A statistics session: created, started (statistics may be written), ended (created again),
// deleted. A call in the wrong state completes with kErrorAccessDenied.
class OnlineSession : public kernel::RefCounted {
 public:
  enum class State : uint8_t { kCreating, kCreated, kStarted, kDeleted };
  explicit OnlineSession(uint32_t owner) : owner_(owner) {}

  State state() const;
  uint32_t owner() const { return owner_; }
  std::vector<uint64_t> members() const;
  // Moves from `from` to `to`; false (nothing changed) in any other state.
  bool Advance(State from, State to);
  bool AddMembers(const std::vector<uint64_t>& xuids);

 private:
  const uint32_t owner_;
  mutable std::mutex lock_;
  State state_ = State::kCreating;
  std::vector<uint64_t> members_;
};

// Stores the handle before it returns, whatever the completion. 87 for no handle or no slots;
// 1317 (through the block) for a user who is not signed in.
uint32_t XSessionCreate(uint32_t flags, uint32_t user_index, uint32_t public_slots,
                        uint32_t private_slots, uint64_t* nonce, XSessionInfo* info,
                        system::XOverlapped* overlapped, kernel::object_ref<OnlineSession>* handle);
uint32_t XSessionJoinRemote(OnlineSession* session, uint32_t count, const uint64_t* xuids,
                            const uint32_t* private_slots, system::XOverlapped* overlapped);
uint32_t XSessionStart(OnlineSession* session, uint32_t flags, system::XOverlapped* overlapped);
uint32_t XSessionEnd(OnlineSession* session, system::XOverlapped* overlapped);
uint32_t XSessionDelete(OnlineSession* session, system::XOverlapped* overlapped);
// Writes the views of one user's result; only while the session is started. The views are taken
// at the call, so the caller may reuse its arrays at once.
uint32_t XSessionWriteStats(OnlineSession* session, uint64_t xuid, uint32_t view_count,
                            const XSessionViewProperties* views, system::XOverlapped* overlapped);

struct XUserAchievement {
  uint32_t userIndex = 0;
  uint32_t achievementId = 0;
};
// Unlocks through the title's AchievementManager (one request per user, in the order given).
uint32_t XUserWriteAchievements(uint32_t count, const XUserAchievement* achievements,
                                system::XOverlapped* overlapped);

}  // namespace loom::online
