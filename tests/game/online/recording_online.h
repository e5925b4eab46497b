// tests/game/online/recording_online.h: a recorder of the game's online calls. Each call is
// logged by name; an asynchronous call answers `answer` and, when that is 997, its block is held
// pending until the case completes it (Complete), so every in-between state can be looked at.
// Users: the four slots' sign-in states, XUIDs and names, and which privileges are denied.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/module_data.h"
#include "game/online/online_calls.h"
#include "runtime/kernel/kernel_state.h"

namespace game::testing {

// The recorder answers from plain public fields that a case sets before the call and reads after
// it. Blocks and buffers are kept as bare pointers into the caller's memory, so the caller has to
// keep them alive until the case has completed or dropped them.
class RecordingOnline : public OnlineCalls {
 public:
  RecordingOnline() {
    md::LoadSynthetic();
    // Installs itself as the one target of online calls. The destructor sets null and does not
    // bring back an earlier target, so recorders must not be nested.
    SetOnlineCalls(this);
  }
  ~RecordingOnline() override { SetOnlineCalls(nullptr); }

  // Completes a held block as the service would.
  static void Complete(XOverlapped* block, uint32_t status, uint32_t result = 0) {
    // The status goes last, with release order: a thread that reads the final status with acquire
    // order then also sees the result and the extended error.
    block->result = result;
    block->extended_error = status;
    block->status.store(status, std::memory_order_release);
  }
  // Needs at least one held block. The block stays in pending after completion, so a second call
  // without a new request in between completes the same block again.
  void CompleteLast(uint32_t status, uint32_t result = 0) {
    Complete(pending.back(), status, result);
  }
  // Matches the start of each entry, so a name counts whatever arguments follow it. "XEnumerate"
  // counts both statistics and friends, while "XEnumerate stats" counts only the first.
  size_t Count(std::string_view name) const {
    size_t n = 0;
    for (const std::string& c : calls) n += c.rfind(name, 0) == 0 ? 1 : 0;
    return n;
  }

  // Entries stay in call order, so a case can check the sequence as well as the number.
  std::vector<std::string> calls;
  // Blocks in the order they were held; nothing removes an entry, completed or not.
  std::vector<XOverlapped*> pending;
  uint32_t answer = loom::system::kErrorIoPending;  // of the next asynchronous calls
  // Also the size reported by both statistics enumerators. With 0 the size query succeeds instead
  // of asking for a buffer.
  uint32_t readSize = 4096;                         // a statistics read's size query
  // Any value but 0 is returned by enumerator creation as it is, with the size and the handle left
  // untouched.
  uint32_t createAnswer = 0;                        // enumerator creation
  // Only user 0 is signed in at first; a case changes an entry to sign another user in or out.
  std::array<uint32_t, 4> signIn{2, 0, 0, 0};
  std::array<uint64_t, 4> xuids{0x1001, 0x1002, 0x1003, 0x1004};
  std::array<std::string, 4> names{"Ann", "Bob", "Cy", "Di"};
  std::set<uint32_t> denied;
  // Where the caller wants its statistics. A case fills this buffer while the block is still held
  // and then completes the block, the order in which a real answer arrives.
  online::XUserStatsReadResults* lastResults = nullptr;
  void* lastBuffer = nullptr;
  // Holds the records of the latest write only, because each write replaces the list.
  std::vector<online::XUserAchievement> achievements;
  std::vector<std::pair<uint32_t, uint32_t>> notifications;  // queued (id, param)
  uint32_t lastCreateFlags = 0;

  // The cancel is only logged: the block keeps its status and stays in pending, so the case
  // decides when and how it ends.
  uint32_t XCancelOverlapped(XOverlapped*) override {
    calls.push_back("XCancelOverlapped");
    return 0;
  }
  uint32_t XUserGetSigninState(uint32_t user) override { return user < 4 ? signIn[user] : 0; }
  uint32_t XUserGetXUID(uint32_t user, uint64_t* xuid) override {
    *xuid = user < 4 && signIn[user] != 0 ? xuids[user] : 0;
    // A user who is signed out or out of range gets XUID 0 together with an error. With the
    // default fields user 0 gets 0x1001 and user 1 gets 0 and 1317.
    return *xuid != 0 ? 0 : 1317;
  }
  uint32_t XUserGetName(uint32_t user, char* buffer, uint32_t size) override {
    // For "Ann" in a 16-byte buffer this leaves the name, its terminator and twelve x, so a caller
    // that reads past the terminator is noticed. A buffer no longer than the name ends up without
    // a terminator.
    std::memset(buffer, 'x', size);  // as if the service filled the whole buffer
    const std::string& name = user < 4 ? names[user] : names[0];
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size() + 1, size));
    return 0;
  }
  uint32_t XUserCheckPrivilege(uint32_t, uint32_t privilege, uint32_t* result) override {
    calls.push_back(fmt::format("XUserCheckPrivilege {}", privilege));
    *result = denied.count(privilege) != 0 ? 0 : 1;
    return 0;
  }
  uint32_t XUserSetContext(uint32_t user, uint32_t id, uint32_t value) override {
    calls.push_back(fmt::format("XUserSetContext {} {:X} {}", user, id, value));
    return 0;
  }
  // The value behind the pointer is not looked at; the log keeps only its size.
  uint32_t XUserSetProperty(uint32_t user, uint32_t id, uint32_t size, const void*) override {
    calls.push_back(fmt::format("XUserSetProperty {} {:X} {}", user, id, size));
    return 0;
  }
  uint32_t XUserWriteAchievements(uint32_t count, const online::XUserAchievement* records,
                                  XOverlapped* block) override {
    calls.push_back(fmt::format("XUserWriteAchievements {}", count));
    achievements.assign(records, records + count);
    // Completed before the call returns, although the answer is "pending": the caller meets a
    // block that is already done. The write ignores `answer` and never enters pending.
    Complete(block, 0);
    return loom::system::kErrorIoPending;
  }
  object_ref<loom::kernel::NotifyListener> XNotifyCreateListener(uint64_t areas) override {
    calls.push_back(fmt::format("XNotifyCreateListener {}", areas));
    // An empty reference stands for a listener that could not be created, so the caller's path
    // without one can be run.
    return noListener ? object_ref<loom::kernel::NotifyListener>()
                      : object_ref<loom::kernel::NotifyListener>(
                            new loom::kernel::NotifyListener(kernel_, areas));
  }
  bool XNotifyGetNext(loom::kernel::NotifyListener*, uint32_t, uint32_t* id,
                      uint32_t* param) override {
    // Hands out queued notifications oldest first, one a call, whichever listener asks and
    // whatever areas it was made for. A caller that polls until false empties the queue.
    if (notifications.empty()) return false;
    *id = notifications.front().first;
    *param = notifications.front().second;
    notifications.erase(notifications.begin());
    return true;
  }
  void XNotifyPositionUI(uint32_t position) override {
    calls.push_back(fmt::format("XNotifyPositionUI {}", position));
  }
  uint32_t XUserReadStats(uint32_t, uint32_t xuidCount, const uint64_t*, uint32_t setCount,
                          const online::XUserStatsColumnSet*, uint32_t* size,
                          online::XUserStatsReadResults* results, XOverlapped* block) override {
    calls.push_back(fmt::format("XUserReadStats {} {}", xuidCount, setCount));
    // Statistics are read in two calls. The first has no results buffer, asks for the size and
    // leaves the block alone; the second brings the buffer and is the one that gets held. Both are
    // logged, so one full read counts twice.
    if (results == nullptr) {
      *size = readSize;
      return readSize == 0 ? 0 : loom::system::kErrorInsufficientBuffer;
    }
    lastResults = results;
    return Hold(block);
  }
  uint32_t XUserCreateStatsEnumeratorByRank(uint32_t, uint32_t firstRank, uint32_t rows,
                                            uint32_t setCount, const online::XUserStatsColumnSet*,
                                            uint32_t* size,
                                            object_ref<online::StatsEnumerator>* handle) override {
    // Logged under a short name, so Count needs "ByRank" here and "ByXuid" below, not the name of
    // the call.
    calls.push_back(fmt::format("ByRank {} {} {}", firstRank, rows, setCount));
    return MakeEnumerator(size, handle);
  }
  uint32_t XUserCreateStatsEnumeratorByXuid(uint32_t, uint64_t xuid, uint32_t rows,
                                            uint32_t setCount, const online::XUserStatsColumnSet*,
                                            uint32_t* size,
                                            object_ref<online::StatsEnumerator>* handle) override {
    calls.push_back(fmt::format("ByXuid {:X} {} {}", xuid, rows, setCount));
    // Both ways of creation return the same kind of enumerator; only the log entry tells them
    // apart.
    return MakeEnumerator(size, handle);
  }
  uint32_t XEnumerate(online::StatsEnumerator*, void* buffer, uint32_t,
                      XOverlapped* block) override {
    calls.push_back("XEnumerate stats");
    lastBuffer = buffer;
    // The same memory as lastBuffer, typed, so a case treats an enumeration like a direct read.
    lastResults = static_cast<online::XUserStatsReadResults*>(buffer);
    return Hold(block);
  }
  uint32_t XFriendsCreateEnumerator(uint32_t user, uint32_t, uint32_t count, uint32_t* size,
                                    object_ref<online::FriendsEnumerator>* handle) override {
    calls.push_back(fmt::format("XFriendsCreateEnumerator {} {}", user, count));
    // Logged before this check, so a failed creation still counts as a call.
    if (createAnswer != 0) return createAnswer;
    *size = count * static_cast<uint32_t>(sizeof(online::XOnlineFriend));
    *handle = object_ref<online::FriendsEnumerator>(new online::FriendsEnumerator);
    return 0;
  }
  uint32_t XEnumerate(online::FriendsEnumerator*, online::XOnlineFriend* buffer, uint32_t,
                      XOverlapped* block) override {
    calls.push_back("XEnumerate friends");
    // Friends go to lastBuffer only; lastResults keeps pointing at the last statistics buffer.
    lastBuffer = buffer;
    return Hold(block);
  }
  uint32_t XSessionCreate(uint32_t flags, uint32_t user, uint32_t, uint32_t, uint64_t*,
                          online::XSessionInfo*, XOverlapped* block,
                          object_ref<online::OnlineSession>* handle) override {
    calls.push_back(fmt::format("XSessionCreate {:X} {}", flags, user));
    lastCreateFlags = flags;
    *handle = object_ref<online::OnlineSession>(new online::OnlineSession(user));
    // The handle is set before the answer is known, so the caller holds a session while creation
    // is pending and even when `answer` is an error.
    return Hold(block);
  }
  uint32_t XSessionJoinRemote(online::OnlineSession*, uint32_t count, const uint64_t* xuid,
                              const uint32_t* privateSlot, XOverlapped* block) override {
    // Only the first XUID and slot flag are logged, whatever the count, and both pointers must be
    // valid.
    calls.push_back(fmt::format("XSessionJoinRemote {} {:X} {}", count, *xuid, *privateSlot));
    return Hold(block);
  }
  uint32_t XSessionStart(online::OnlineSession*, uint32_t, XOverlapped* block) override {
    calls.push_back("XSessionStart");
    return Hold(block);
  }
  uint32_t XSessionEnd(online::OnlineSession*, XOverlapped* block) override {
    calls.push_back("XSessionEnd");
    return Hold(block);
  }
  uint32_t XSessionDelete(online::OnlineSession*, XOverlapped* block) override {
    calls.push_back("XSessionDelete");
    return Hold(block);
  }
  uint32_t XSessionWriteStats(online::OnlineSession*, uint64_t xuid, uint32_t views,
                              const online::XSessionViewProperties*, XOverlapped* block) override {
    // Logs whose statistics are written and for how many views; the properties themselves are not
    // kept.
    calls.push_back(fmt::format("XSessionWriteStats {:X} {}", xuid, views));
    return Hold(block);
  }

  bool noListener = false;

 private:
  // The end of every call that follows `answer`. Only 997 marks the block pending and records it;
  // any other answer is returned at once with the block untouched, as for a request that never
  // started.
  uint32_t Hold(XOverlapped* block) {
    if (answer == loom::system::kErrorIoPending) {
      block->status.store(answer);
      pending.push_back(block);
    }
    return answer;
  }
  uint32_t MakeEnumerator(uint32_t* size, object_ref<online::StatsEnumerator>* handle) {
    if (createAnswer != 0) return createAnswer;
    *size = readSize;
    *handle = object_ref<online::StatsEnumerator>(new online::StatsEnumerator(
        online::StatsEnumerator::Kind::kByRank, 1, 0, 1, {online::XUserStatsColumnSet{}}));
    return 0;
  }
  // Used only to construct the listeners.
  loom::kernel::KernelState kernel_;
};

}  // namespace game::testing

namespace game::testing {

// One row of a results buffer a case lays out.
struct ResultRow {
  uint64_t xuid = 0;
  uint32_t rank = 0;
  int64_t rating = 0;
  std::string name;
  std::vector<online::XUserStatsColumn> columns;
};

// Lays views of rows into `buffer` (at least `size` bytes) as the service would.
inline void FillResults(void* buffer, size_t size,
                        const std::vector<std::pair<uint32_t, std::vector<ResultRow>>>& views,
                        uint32_t total = 0) {
  // Rows and columns are counted over all views first, because each array starts where the one
  // before it ends and its place depends on those totals.
  size_t rowCount = 0;
  size_t columnCount = 0;
  for (const auto& [id, rows] : views) {
    rowCount += rows.size();
    for (const ResultRow& r : rows) columnCount += r.columns.size();
  }
  const size_t needed =
      sizeof(online::XUserStatsReadResults) + views.size() * sizeof(online::XUserStatsView) +
      rowCount * sizeof(online::XUserStatsRow) + columnCount * sizeof(online::XUserStatsColumn);
  // A failed assertion returns from this function before anything is written, but the calling case
  // runs on.
  ASSERT_LE(needed, size);
  auto* results = static_cast<online::XUserStatsReadResults*>(buffer);
  // The buffer holds the header, then all views, all rows and all columns. With one view of two
  // rows and three columns each, the second row's columns start at the fourth column entry.
  auto* viewAt = reinterpret_cast<online::XUserStatsView*>(results + 1);
  auto* rowAt = reinterpret_cast<online::XUserStatsRow*>(viewAt + views.size());
  auto* columnAt = reinterpret_cast<online::XUserStatsColumn*>(rowAt + rowCount);
  *results = {static_cast<uint32_t>(views.size()), viewAt};
  // rowAt and columnAt run on across views and are never set back. A view stores rowAt before its
  // rows are written, so it points at its own first row. `total` goes into every view as given and
  // is not derived from the rows.
  for (const auto& [id, rows] : views) {
    *viewAt = {id, total, static_cast<uint32_t>(rows.size()), rowAt};
    for (const ResultRow& r : rows) {
      *rowAt = {};
      rowAt->xuid = r.xuid;
      rowAt->rank = r.rank;
      rowAt->rating = r.rating;
      // The row was cleared above, so a shorter name is followed by zeros. A name that fills the
      // array is cut there and has no terminator.
      std::memcpy(rowAt->gamerName.data(), r.name.data(),
                  std::min(r.name.size(), rowAt->gamerName.size()));
      rowAt->numColumns = static_cast<uint32_t>(r.columns.size());
      rowAt->columns = columnAt;
      for (const auto& c : r.columns) *columnAt++ = c;
      ++rowAt;
    }
    ++viewAt;
  }
}

// The value is stored through the 64-bit member whatever `type` says; the type is only a tag, and
// nothing is converted to it.
inline online::XUserStatsColumn Column(uint16_t id, uint8_t type, int64_t value) {
  online::XUserStatsColumn c;
  c.columnId = id;
  c.value.type = type;
  c.value.value.int64 = value;
  return c;
}

}  // namespace game::testing
