// game/online/online_calls.h: the console's online, session, user and notification calls that
// the game's Live objects make, in one interface. The default forwards each to the runtime's
// services; tests install a recorder that answers, holds and completes requests as a case needs,
// so every path of the game's state machines runs without a service behind it.
#pragma once

#include <cstdint>

#include "runtime/kernel/xnotify.h"
#include "runtime/kernel/xobject.h"
#include "runtime/online/online_service.h"
#include "runtime/system/overlapped.h"

namespace game {

using loom::kernel::object_ref;
using loom::system::XOverlapped;
namespace online = loom::online;

// Lets the Live objects reach the console's online layer through virtual calls, so
// SetOnlineCalls() can swap what answers without changing a caller. Each call reports through its
// return value and fills results through pointer parameters. Calls that take an XOverlapped can
// finish later, so that block and the buffers passed with it must stay alive until completion.
// Sessions, enumerators and listeners come back as object_ref handles, which the caller keeps and
// passes to the later calls on the same object. An installed object must outlive its installation,
// because it is not owned.
class OnlineCalls {
 public:
  virtual ~OnlineCalls() = default;

  // The block is the request's only identity here, so pass the same one that was given to the call
  // being cancelled.
  virtual uint32_t XCancelOverlapped(XOverlapped* overlapped);

  // Users.
  virtual uint32_t XUserGetSigninState(uint32_t userIndex);
  virtual uint32_t XUserGetXUID(uint32_t userIndex, uint64_t* xuid);
  virtual uint32_t XUserGetName(uint32_t userIndex, char* buffer, uint32_t size);
  // The answer is in `result`; the return value only tells whether the question could be answered.
  // A caller must test both before treating the privilege as held.
  virtual uint32_t XUserCheckPrivilege(uint32_t userIndex, uint32_t privilege, uint32_t* result);
  virtual uint32_t XUserSetContext(uint32_t userIndex, uint32_t contextId, uint32_t value);
  // The value is untyped, so `size` must be the byte size of what `value` points to and must fit
  // the property's type.
  virtual uint32_t XUserSetProperty(uint32_t userIndex, uint32_t propertyId, uint32_t size,
                                    const void* value);
  // `achievements` points to `count` entries, which must stay readable until the overlapped block
  // completes.
  virtual uint32_t XUserWriteAchievements(uint32_t count,
                                          const online::XUserAchievement* achievements,
                                          XOverlapped* overlapped);

  // Notifications.
  virtual object_ref<loom::kernel::NotifyListener> XNotifyCreateListener(uint64_t areas);
  // Takes at most one notification per call, so a poll repeats it until it returns false. A zero
  // filter accepts any notification.
  virtual bool XNotifyGetNext(loom::kernel::NotifyListener* listener, uint32_t filter, uint32_t* id,
                              uint32_t* param);
  virtual void XNotifyPositionUI(uint32_t position);

  // Statistics and friends.
  virtual uint32_t XUserReadStats(uint32_t titleId, uint32_t xuidCount, const uint64_t* xuids,
                                  uint32_t setCount, const online::XUserStatsColumnSet* columnSets,
                                  uint32_t* bufferSize, online::XUserStatsReadResults* results,
                                  XOverlapped* overlapped);
  // Creates the enumerator without reading rows. The byte count left in `bufferSize` is what the
  // caller allocates for the XEnumerate call that fetches them.
  virtual uint32_t XUserCreateStatsEnumeratorByRank(uint32_t titleId, uint32_t firstRank,
                                                    uint32_t rows, uint32_t setCount,
                                                    const online::XUserStatsColumnSet* columnSets,
                                                    uint32_t* bufferSize,
                                                    object_ref<online::StatsEnumerator>* handle);
  virtual uint32_t XUserCreateStatsEnumeratorByXuid(uint32_t titleId, uint64_t xuid, uint32_t rows,
                                                    uint32_t setCount,
                                                    const online::XUserStatsColumnSet* columnSets,
                                                    uint32_t* bufferSize,
                                                    object_ref<online::StatsEnumerator>* handle);
  // The two XEnumerate overloads are told apart by the enumerator's type. A subclass that
  // overrides just one hides the other for calls made through the subclass's own type, unless it
  // adds a using-declaration.
  virtual uint32_t XEnumerate(online::StatsEnumerator* enumerator, void* buffer,
                              uint32_t bufferSize, XOverlapped* overlapped);
  virtual uint32_t XFriendsCreateEnumerator(uint32_t userIndex, uint32_t first, uint32_t count,
                                            uint32_t* bufferSize,
                                            object_ref<online::FriendsEnumerator>* handle);
  // `bufferSize` counts bytes, not friends.
  virtual uint32_t XEnumerate(online::FriendsEnumerator* enumerator, online::XOnlineFriend* buffer,
                              uint32_t bufferSize, XOverlapped* overlapped);

  // Sessions.
  virtual uint32_t XSessionCreate(uint32_t flags, uint32_t userIndex, uint32_t publicSlots,
                                  uint32_t privateSlots, uint64_t* nonce,
                                  online::XSessionInfo* info, XOverlapped* overlapped,
                                  object_ref<online::OnlineSession>* handle);
  // `xuids` and `privateSlots` are parallel arrays of `count` entries: entry n of the second says
  // whether player n takes a private slot.
  virtual uint32_t XSessionJoinRemote(online::OnlineSession* session, uint32_t count,
                                      const uint64_t* xuids, const uint32_t* privateSlots,
                                      XOverlapped* overlapped);
  virtual uint32_t XSessionStart(online::OnlineSession* session, uint32_t flags,
                                 XOverlapped* overlapped);
  virtual uint32_t XSessionEnd(online::OnlineSession* session, XOverlapped* overlapped);
  virtual uint32_t XSessionDelete(online::OnlineSession* session, XOverlapped* overlapped);
  virtual uint32_t XSessionWriteStats(online::OnlineSession* session, uint64_t xuid,
                                      uint32_t viewCount,
                                      const online::XSessionViewProperties* views,
                                      XOverlapped* overlapped);
};

// The calls the Live objects make: the installed ones, or the forwarding default.
OnlineCalls& Online();
// Installs `calls` (not owned); null restores the default.
void SetOnlineCalls(OnlineCalls* calls);

}  // namespace game
