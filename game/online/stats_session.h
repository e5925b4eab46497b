// game/online/stats_session.h: the one statistics session, a small state machine whose requests
// (create, join, start, end) are queued by the callers and issued by Update strictly one at a
// time, in order, once per frame; deleting runs beside the queue so that a new session can begin
// at once. Every request record comes from fixed pools made by Init.
#pragma once

#include <cstdint>
#include <vector>

#include "game/online/live_task.h"
#include "game/online/stats_reader.h"
#include "runtime/kernel/xobject.h"
#include "runtime/online/online_service.h"

namespace game {

enum StatsSessionState : uint32_t {
  kStatsSessionIdle = 0,
  kStatsSessionCreating = 1,
  kStatsSessionCreated = 2,
  kStatsSessionStarted = 3,
  kStatsSessionFailed = 4,
};

enum class SessionRequestKind : uint32_t {
  kFree = 0,
  kCreate = 1,
  kJoinRemote = 2,
  kStart = 4,
  kEnd = 5,
  kDelete = 6,
};

struct SessionRequest {
  SessionRequest* next = nullptr;
  SessionRequest* prev = nullptr;
  LiveTask task;
  SessionRequestKind kind = SessionRequestKind::kFree;
  uint8_t issued = 0;
  uint64_t xuid = 0;                                         // JoinRemote: the user to add
  uint32_t privateSlot = 0;                                  // JoinRemote: 1 for a private slot
  loom::kernel::object_ref<online::OnlineSession> deleting;  // Delete: the handle going away
};

// A list of requests linked through the requests themselves.
struct SessionRequestList {
  SessionRequest* head = nullptr;
  SessionRequest* tail = nullptr;
  uint32_t count = 0;

  void PushBack(SessionRequest* request);
  // Unlinks the request and clears it: kind free, not issued, its task cancelled and reset.
  void Remove(SessionRequest* request);
  void Clear();
  // Removes the head and returns it, or null.
  SessionRequest* PopFront();
};

// One context or property of the session owner, set before the session is created. For a
// property, `value` is the property (id, type, value); for a context, its column id is the
// context id and its type word the context value.
struct SessionUserSetting {
  static constexpr uint32_t kProperty = 1;
  uint32_t kind = 0;
  StatsValue value;

  static SessionUserSetting Context(uint32_t id, uint32_t contextValue);
  static SessionUserSetting Property(const StatsValue& property);
};

class StatsSession {
 public:
  StatsSession() = default;
  ~StatsSession() { Release(); }
  StatsSession(const StatsSession&) = delete;
  StatsSession& operator=(const StatsSession&) = delete;

  // 0 counts take 32 requests and 5 deletes; a slot bound of 0 is refused.
  bool Init(uint32_t slotBound, uint32_t requestCount, uint32_t deleteCount);
  bool Begin(uint8_t userIndex, uint32_t flags, const SessionUserSetting* settings,
             uint32_t settingCount, uint32_t publicSlots, uint32_t privateSlots);
  bool ApplyUserSetting(uint8_t userIndex, const SessionUserSetting& setting);
  bool RequestJoin(const uint64_t* xuid, uint8_t publicSlot);
  bool RequestStart();
  bool RequestEnd();
  // Completes at most one request and issues at most one; false while Failed.
  bool Update();
  void Delete();
  void Release();

  // The create request's flags from the session's: bits 0 to 5 as they are, 6 to 8 to 8 to 10.
  static uint32_t PlatformFlags(uint32_t flags);

  bool initialised = false;
  uint32_t state = kStatsSessionIdle;
  uint32_t flags = 0;
  uint32_t slotBound = 0;
  uint32_t publicSlots = 0;
  uint32_t privateSlots = 0;
  uint8_t owner = 0;  // the user index (0 to 3) of the user who began the session
  uint32_t requestPoolSize = 0;
  uint32_t deletePoolSize = 0;
  uint8_t created = 0;
  std::vector<SessionRequest> requestPool;
  SessionRequestList freeRequests;
  SessionRequestList queue;
  std::vector<SessionRequest> deletePool;
  SessionRequestList freeDeletes;
  SessionRequestList pendingDeletes;
  loom::kernel::object_ref<online::OnlineSession> handle;
  online::XSessionInfo info;
  uint64_t nonce = 0;

 private:
  bool QueueRequest(SessionRequestKind kind, SessionRequest** taken);
  void FailQueue();
  uint32_t Issue(SessionRequest& request);
};

}  // namespace game
