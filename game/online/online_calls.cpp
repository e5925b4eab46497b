/*
 * Routes the game's platform calls through one replaceable object. Callers fetch it with Online(),
 * which returns the installed object or, when none is installed, a default whose methods forward
 * to the functions underneath. The forwarding methods keep no state and hand back the callee's
 * return value, so errors and pending codes reach the caller unchanged.
 */
#include "game/online/online_calls.h"

#include "game/online/system_library.h"
#include "runtime/kernel/xam_system.h"

namespace game {
namespace {

OnlineCalls g_default;
OnlineCalls* g_installed = nullptr;

}  // namespace

// The choice is made on each call, so a reference held across SetOnlineCalls keeps pointing at the
// earlier object.
OnlineCalls& Online() { return g_installed != nullptr ? *g_installed : g_default; }
// The pointer is stored without taking ownership, so the object must outlive its installation;
// null brings the default back. Swap only while no request is running: LiveTask looks up Online()
// again when it cancels, and the cancel would go to a different object than the start.
void SetOnlineCalls(OnlineCalls* calls) { g_installed = calls; }

uint32_t OnlineCalls::XCancelOverlapped(XOverlapped* overlapped) {
  return loom::system::XCancelOverlapped(overlapped);
}
uint32_t OnlineCalls::XUserGetSigninState(uint32_t userIndex) {
  // The game:: qualifier matters: unqualified, the name would find this member first and call
  // itself without end.
  return game::XUserGetSigninState(userIndex);
}
uint32_t OnlineCalls::XUserGetXUID(uint32_t userIndex, uint64_t* xuid) {
  return game::XUserGetXUID(userIndex, xuid);
}
uint32_t OnlineCalls::XUserGetName(uint32_t userIndex, char* buffer, uint32_t size) {
  return game::XUserGetName(userIndex, buffer, size);
}
// The answer comes back through result, separate from the returned status; Granted in the
// notification listener reads just the answer.
uint32_t OnlineCalls::XUserCheckPrivilege(uint32_t userIndex, uint32_t privilege,
                                          uint32_t* result) {
  return game::XUserCheckPrivilege(userIndex, privilege, result);
}
uint32_t OnlineCalls::XUserSetContext(uint32_t userIndex, uint32_t contextId, uint32_t value) {
  return loom::kernel::XUserSetContext(userIndex, contextId, value);
}
uint32_t OnlineCalls::XUserSetProperty(uint32_t userIndex, uint32_t propertyId, uint32_t size,
                                       const void* value) {
  return loom::kernel::XUserSetProperty(userIndex, propertyId, size, value);
}
uint32_t OnlineCalls::XUserWriteAchievements(uint32_t count,
                                             const online::XUserAchievement* achievements,
                                             XOverlapped* overlapped) {
  return online::XUserWriteAchievements(count, achievements, overlapped);
}
object_ref<loom::kernel::NotifyListener> OnlineCalls::XNotifyCreateListener(uint64_t areas) {
  return loom::kernel::XNotifyCreateListener(areas);
}
// False means there was nothing to take, and Poll then returns without using id or param.
bool OnlineCalls::XNotifyGetNext(loom::kernel::NotifyListener* listener, uint32_t filter,
                                 uint32_t* id, uint32_t* param) {
  return loom::kernel::XNotifyGetNext(listener, filter, id, param);
}
void OnlineCalls::XNotifyPositionUI(uint32_t position) {
  loom::kernel::XNotifyPositionUI(position);
}
uint32_t OnlineCalls::XUserReadStats(uint32_t titleId, uint32_t xuidCount, const uint64_t* xuids,
                                     uint32_t setCount,
                                     const online::XUserStatsColumnSet* columnSets,
                                     uint32_t* bufferSize, online::XUserStatsReadResults* results,
                                     XOverlapped* overlapped) {
  return online::XUserReadStats(titleId, xuidCount, xuids, setCount, columnSets, bufferSize,
                                results, overlapped);
}
// This variant starts at a rank, the next one at a player's XUID; both fill a handle that the
// StatsEnumerator overload of XEnumerate reads from.
uint32_t OnlineCalls::XUserCreateStatsEnumeratorByRank(
    uint32_t titleId, uint32_t firstRank, uint32_t rows, uint32_t setCount,
    const online::XUserStatsColumnSet* columnSets, uint32_t* bufferSize,
    object_ref<online::StatsEnumerator>* handle) {
  return online::XUserCreateStatsEnumeratorByRank(titleId, firstRank, rows, setCount, columnSets,
                                                  bufferSize, handle);
}
uint32_t OnlineCalls::XUserCreateStatsEnumeratorByXuid(
    uint32_t titleId, uint64_t xuid, uint32_t rows, uint32_t setCount,
    const online::XUserStatsColumnSet* columnSets, uint32_t* bufferSize,
    object_ref<online::StatsEnumerator>* handle) {
  return online::XUserCreateStatsEnumeratorByXuid(titleId, xuid, rows, setCount, columnSets,
                                                  bufferSize, handle);
}
uint32_t OnlineCalls::XEnumerate(online::StatsEnumerator* enumerator, void* buffer,
                                 uint32_t bufferSize, XOverlapped* overlapped) {
  // The null stands where a direct item count could be returned; with a completion block the count
  // arrives as its result.
  return online::XEnumerate(enumerator, buffer, bufferSize, nullptr, overlapped);
}
uint32_t OnlineCalls::XFriendsCreateEnumerator(uint32_t userIndex, uint32_t first, uint32_t count,
                                               uint32_t* bufferSize,
                                               object_ref<online::FriendsEnumerator>* handle) {
  return online::XFriendsCreateEnumerator(userIndex, first, count, bufferSize, handle);
}
// bufferSize is in bytes: FriendsList passes the sizeof of its 100-record array, not 100, and
// later takes the number of records from LiveTask::GetResult.
uint32_t OnlineCalls::XEnumerate(online::FriendsEnumerator* enumerator,
                                 online::XOnlineFriend* buffer, uint32_t bufferSize,
                                 XOverlapped* overlapped) {
  return online::XEnumerate(enumerator, buffer, bufferSize, nullptr, overlapped);
}
uint32_t OnlineCalls::XSessionCreate(uint32_t flags, uint32_t userIndex, uint32_t publicSlots,
                                     uint32_t privateSlots, uint64_t* nonce,
                                     online::XSessionInfo* info, XOverlapped* overlapped,
                                     object_ref<online::OnlineSession>* handle) {
  return online::XSessionCreate(flags, userIndex, publicSlots, privateSlots, nonce, info,
                                overlapped, handle);
}
// xuids and privateSlots are parallel arrays with count elements each.
uint32_t OnlineCalls::XSessionJoinRemote(online::OnlineSession* session, uint32_t count,
                                         const uint64_t* xuids, const uint32_t* privateSlots,
                                         XOverlapped* overlapped) {
  return online::XSessionJoinRemote(session, count, xuids, privateSlots, overlapped);
}
uint32_t OnlineCalls::XSessionStart(online::OnlineSession* session, uint32_t flags,
                                    XOverlapped* overlapped) {
  return online::XSessionStart(session, flags, overlapped);
}
uint32_t OnlineCalls::XSessionEnd(online::OnlineSession* session, XOverlapped* overlapped) {
  return online::XSessionEnd(session, overlapped);
}
uint32_t OnlineCalls::XSessionDelete(online::OnlineSession* session, XOverlapped* overlapped) {
  return online::XSessionDelete(session, overlapped);
}
// The session is a bare pointer, here as in the other calls on an existing session, so the
// caller's reference has to keep it alive.
uint32_t OnlineCalls::XSessionWriteStats(online::OnlineSession* session, uint64_t xuid,
                                         uint32_t viewCount,
                                         const online::XSessionViewProperties* views,
                                         XOverlapped* overlapped) {
  return online::XSessionWriteStats(session, xuid, viewCount, views, overlapped);
}

}  // namespace game
