/*
 * Drives one session by moving pool records between lists. A caller's request takes a record from
 * `freeRequests`, fills it and appends it to `queue`; Update issues the head, waits for its task,
 * applies the outcome to `state` and hands the record back. The pools must not be resized between
 * Init and Release, because the lists and the calls in flight hold addresses inside them. Init
 * comes first, then Begin; joins, starts and ends are accepted once Update has seen the creation
 * complete. A failed session becomes idle again through Delete.
 */
#include "game/online/stats_session.h"

#include "game/online/online_calls.h"

namespace game {
namespace {

using loom::system::kErrorIoPending;

constexpr uint32_t kDefaultRequests = 32;
constexpr uint32_t kDefaultDeletes = 5;

}  // namespace

// The record must not be in a list already, since both links are overwritten. Its kind, flags and
// task are left as they are.
void SessionRequestList::PushBack(SessionRequest* request) {
  request->prev = tail;
  request->next = nullptr;
  (tail != nullptr ? tail->next : head) = request;
  tail = request;
  ++count;
}

// The record must belong to this list: its neighbours, or head and tail, are patched and the count
// lowered without a check. Resetting the task here also cancels a request still in flight when its
// queue is emptied.
void SessionRequestList::Remove(SessionRequest* request) {
  (request->prev != nullptr ? request->prev->next : head) = request->next;
  (request->next != nullptr ? request->next->prev : tail) = request->prev;
  request->next = request->prev = nullptr;
  request->kind = SessionRequestKind::kFree;
  request->issued = 0;
  request->task.CancelAndReset();
  --count;
}

void SessionRequestList::Clear() {
  while (head != nullptr) Remove(head);
}

// The record has been through Remove, so callers set its kind and `issued` after popping, not
// before.
SessionRequest* SessionRequestList::PopFront() {
  SessionRequest* request = head;
  if (request != nullptr) Remove(request);
  return request;
}

SessionUserSetting SessionUserSetting::Context(uint32_t id, uint32_t contextValue) {
  // `kind` stays 0, which ApplyUserSetting treats as a context.
  SessionUserSetting setting;
  setting.value.columnId = id;
  setting.value.type = contextValue;
  return setting;
}

SessionUserSetting SessionUserSetting::Property(const StatsValue& property) {
  SessionUserSetting setting;
  setting.kind = kProperty;
  setting.value = property;
  return setting;
}

// For example, 0x47 keeps 0x07 and moves bit 6 (0x40) to bit 8 (0x100), giving 0x107.
uint32_t StatsSession::PlatformFlags(uint32_t f) { return (f & 0x3Fu) | ((f & 0x1C0u) << 2); }

bool StatsSession::Init(uint32_t bound, uint32_t requestCount, uint32_t deleteCount) {
  if (initialised) return true;
  if (bound == 0) return false;
  slotBound = bound;
  info = {};
  requestPoolSize = requestCount == 0 ? kDefaultRequests : requestCount;
  deletePoolSize = deleteCount == 0 ? kDefaultDeletes : deleteCount;
  // Built at full size before any record is linked, so the addresses put into the free lists below
  // stay valid.
  requestPool = std::vector<SessionRequest>(requestPoolSize);
  deletePool = std::vector<SessionRequest>(deletePoolSize);
  for (SessionRequest& request : requestPool) freeRequests.PushBack(&request);
  for (SessionRequest& request : deletePool) freeDeletes.PushBack(&request);
  initialised = true;
  return true;
}

bool StatsSession::Begin(uint8_t userIndex, uint32_t sessionFlags,
                         const SessionUserSetting* settings, uint32_t settingCount,
                         uint32_t publicCount, uint32_t privateCount) {
  // The slot total must be 1 to `slotBound`. A free delete record is required up front, so that
  // Delete has one when this session ends.
  if (!initialised || sessionFlags == 0 || publicCount + privateCount == 0 ||
      publicCount + privateCount > slotBound || state != kStatsSessionIdle ||
      freeDeletes.count == 0 || userIndex >= 4 || Online().XUserGetSigninState(userIndex) == 0 ||
      freeRequests.count == 0) {
    return false;
  }
  owner = userIndex;
  flags = sessionFlags;
  publicSlots = publicCount;
  privateSlots = privateCount;
  handle.reset();
  SessionRequest* create = freeRequests.PopFront();
  create->kind = SessionRequestKind::kCreate;
  // Only queued here; a later Update issues the creation, so the owner's settings applied below go
  // out before it.
  queue.PushBack(create);
  state = kStatsSessionCreating;
  if ((sessionFlags & 1u) != 0) info = {};  // the host's service fills it in
  if (settings != nullptr) {
    // The result is ignored: a refused setting does not stop the session from beginning.
    for (uint32_t i = 0; i < settingCount; ++i) ApplyUserSetting(userIndex, settings[i]);
  }
  return true;
}

bool StatsSession::ApplyUserSetting(uint8_t userIndex, const SessionUserSetting& setting) {
  OnlineCalls& calls = Online();
  if (!initialised || userIndex >= 4 || calls.XUserGetSigninState(userIndex) == 0) return false;
  const StatsValue& v = setting.value;
  if (setting.kind != SessionUserSetting::kProperty) {
    calls.XUserSetContext(userIndex, v.columnId, v.type);
    return true;
  }
  // The service is told the value's size in bytes, which follows from its type.
  uint32_t size = 0;
  switch (v.type) {
    case StatsValue::kInt32:
    case StatsValue::kFloat:
      size = 4;
      break;
    case StatsValue::kInt64:
    case StatsValue::kDouble:
      size = 8;
      break;
    // An unfilled property counts as success, though nothing is sent.
    case StatsValue::kNone:
      return true;
    default:
      return false;
  }
  calls.XUserSetProperty(userIndex, v.columnId, size, &v.value);
  return true;
}

// Running out of records fails the whole session, not just this request. On success the record is
// in no list until the caller pushes it to `queue`.
bool StatsSession::QueueRequest(SessionRequestKind kind, SessionRequest** taken) {
  SessionRequest* request = freeRequests.PopFront();
  if (request == nullptr) {
    state = kStatsSessionFailed;
    return false;
  }
  request->kind = kind;
  *taken = request;
  return true;
}

bool StatsSession::RequestJoin(const uint64_t* xuid, uint8_t publicSlot) {
  if (!initialised || state == kStatsSessionIdle || state == kStatsSessionFailed || created == 0 ||
      xuid == nullptr || *xuid == 0) {
    return false;
  }
  SessionRequest* request = nullptr;
  if (!QueueRequest(SessionRequestKind::kJoinRemote, &request)) return false;
  // The sense flips here: the caller's flag is nonzero for a public slot, the record's is 1 for a
  // private one.
  request->privateSlot = publicSlot == 0 ? 1 : 0;
  request->xuid = *xuid;
  queue.PushBack(request);
  return true;
}

bool StatsSession::RequestStart() {
  // `created` is set when Update sees the creation finish, so a start asked for earlier is refused
  // rather than queued.
  if (!initialised || state == kStatsSessionFailed || created == 0) return false;
  SessionRequest* request = nullptr;
  if (!QueueRequest(SessionRequestKind::kStart, &request)) return false;
  queue.PushBack(request);
  return true;
}

bool StatsSession::RequestEnd() {
  if (!initialised || state == kStatsSessionFailed || created == 0) return false;
  SessionRequest* request = nullptr;
  if (!QueueRequest(SessionRequestKind::kEnd, &request)) return false;
  queue.PushBack(request);
  return true;
}

// Popping cancels a request in flight before its record returns to the pool.
void StatsSession::FailQueue() {
  state = kStatsSessionFailed;
  while (SessionRequest* request = queue.PopFront()) freeRequests.PushBack(request);
}

uint32_t StatsSession::Issue(SessionRequest& request) {
  OnlineCalls& calls = Online();
  XOverlapped* block = request.task.Overlapped();
  switch (request.kind) {
    case SessionRequestKind::kCreate:
      return calls.XSessionCreate(PlatformFlags(flags), owner, publicSlots, privateSlots, &nonce,
                                  &info, block, &handle);
    case SessionRequestKind::kJoinRemote:
      // The call gets addresses inside the record, which therefore stays at the head of the queue
      // until its task completes.
      return calls.XSessionJoinRemote(handle.get(), 1, &request.xuid, &request.privateSlot, block);
    case SessionRequestKind::kStart:
      return calls.XSessionStart(handle.get(), 0, block);
    case SessionRequestKind::kEnd:
      return calls.XSessionEnd(handle.get(), block);
    default:
      return 0;
  }
}

bool StatsSession::Update() {
  if (!initialised) return true;
  // Finished deletions are collected first, even in the failed state, so their records become free
  // again.
  for (SessionRequest* request = pendingDeletes.head; request != nullptr;) {
    // Remove clears the links, so the next record is read beforehand.
    SessionRequest* next = request->next;
    if (request->task.IsComplete()) {
      request->deleting.reset();
      pendingDeletes.Remove(request);
      freeDeletes.PushBack(request);
    }
    request = next;
  }
  if (state == kStatsSessionFailed) return false;
  // Nothing is issued while an old session is still being deleted; a new session's creation waits
  // in the queue until then.
  if (pendingDeletes.count != 0 || queue.head == nullptr) return true;

  SessionRequest* head = queue.head;
  if (head->issued != 0) {
    if (!head->task.IsComplete()) return true;
    const uint32_t error = head->task.GetExtendedError();
    head->task.CancelAndReset();
    if (error != 0) {
      FailQueue();
      return false;
    }
    switch (head->kind) {
      case SessionRequestKind::kCreate:
        created = 1;
        state = kStatsSessionCreated;
        break;
      case SessionRequestKind::kStart:
        state = kStatsSessionStarted;
        break;
      // An ended session is back to created, so it can be started again.
      case SessionRequestKind::kEnd:
        state = kStatsSessionCreated;
        break;
      default:
        break;
    }
    queue.Remove(head);
    freeRequests.PushBack(head);
    // The next request can go out in the same call: when a join completes with a start behind it,
    // the start is issued now.
    head = queue.head;
  }
  if (head == nullptr) return true;
  switch (head->kind) {
    case SessionRequestKind::kCreate:
    case SessionRequestKind::kJoinRemote:
    case SessionRequestKind::kStart:
    case SessionRequestKind::kEnd:
      break;
    default:
      return state != kStatsSessionFailed;
  }
  // Only a pending answer counts as issued; an immediate return of any other code, 0 included,
  // fails the session.
  if (Issue(*head) == kErrorIoPending) {
    head->issued = 1;
  } else if (head->kind == SessionRequestKind::kCreate) {
    FailQueue();
  } else {
    state = kStatsSessionFailed;  // the request stays at the head, not issued
  }
  return state != kStatsSessionFailed;
}

// Also the way out of the failed state. Queued requests are dropped, and one in flight is
// cancelled.
void StatsSession::Delete() {
  if (!initialised || state == kStatsSessionIdle) return;
  while (SessionRequest* request = queue.PopFront()) freeRequests.PushBack(request);
  if (created != 0) {
    SessionRequest* request = freeDeletes.PopFront();
    if (request != nullptr &&
        Online().XSessionDelete(handle.get(), request->task.Overlapped()) == kErrorIoPending) {
      request->kind = SessionRequestKind::kDelete;
      request->issued = 1;
      // The record takes over the handle, keeping the session object referenced until Update sees
      // the deletion complete; the reset below then has nothing to close.
      request->deleting = std::move(handle);
      pendingDeletes.PushBack(request);
    } else if (request != nullptr) {
      // The deletion did not go pending, so the record is free again and the handle is simply
      // closed below.
      freeDeletes.PushBack(request);
    }
  }
  handle.reset();
  created = 0;
  state = kStatsSessionIdle;
  flags = 0;
  publicSlots = privateSlots = 0;
  owner = 0;
}

void StatsSession::Release() {
  handle.reset();
  // Cancelling waits for a deletion the service is running; nothing is left to close after.
  while (SessionRequest* request = pendingDeletes.PopFront()) request->deleting.reset();
  // The lists point into the pools, so they are emptied before the pools are destroyed.
  freeDeletes.Clear();
  queue.Clear();
  freeRequests.Clear();
  deletePool.clear();
  requestPool.clear();
}

}  // namespace game
