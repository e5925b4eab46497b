// runtime/kernel/xnotify.h: the console's system notifications. A title creates a listener for
// the areas it cares about and takes one notification at a time from it; the runtime's services
// broadcast to every listener of the running title (KernelState::BroadcastNotification).
//
// An id's area is its bits 25 and up (0 system, 1 online); a listener created with area mask m
// hears the ids whose area bit is set in m. Each listener queues at most kNotifyQueueSize
// notifications; a full queue drops its oldest, with a warning, so a title that stops polling
// never holds back the services or grows without bound.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>

#include "runtime/kernel/ref_counted.h"
#include "runtime/kernel/xobject.h"

namespace loom::kernel {

class KernelState;

inline constexpr uint32_t kNotifyQueueSize = 64;
inline constexpr uint64_t kNotifyAreaSystem = 1;
inline constexpr uint64_t kNotifyAreaOnline = 2;

// Ids the runtime sends.
inline constexpr uint32_t kNotifySystemUI = 0x09;  // param: 1 shown, 0 hidden
inline constexpr uint32_t kNotifySignInChanged = 0x0A;
inline constexpr uint32_t kNotifyStorageDevicesChanged = 0x0B;
inline constexpr uint32_t kNotifyProfileSettingsChanged = 0x0E;
inline constexpr uint32_t kNotifyInputDevicesChanged = 0x12;
inline constexpr uint32_t kNotifyContentInstalled = 0x02000007;

class NotifyListener : public RefCounted {
 public:
  // Registers with `kernel` until destroyed, or until the kernel state goes first (a game object
  // that holds a listener may outlive the title's kernel state at exit).
  NotifyListener(KernelState& kernel, uint64_t area_mask);
  ~NotifyListener() override;

  bool Hears(uint32_t id) const;
  // Queues a notification the listener hears; a full queue loses its oldest first.
  void Post(uint32_t id, uint32_t param);
  // The oldest queued notification with that id (0: any); false when there is none.
  bool Take(uint32_t filter, uint32_t* id, uint32_t* param);
  size_t queued() const;

 private:
  friend class KernelState;

  struct Entry {
    uint32_t id;
    uint32_t param;
  };
  KernelState* kernel_;  // null once the kernel state has gone; guarded by the kernel's lock
  const uint64_t area_mask_;
  mutable std::mutex lock_;
  std::deque<Entry> queue_;
};

// A listener of the current title's kernel state; null without one or for an empty mask.
object_ref<NotifyListener> XNotifyCreateListener(uint64_t area_mask);
// Takes the oldest notification (`filter` 0: of any id, else that id only).
bool XNotifyGetNext(NotifyListener* listener, uint32_t filter, uint32_t* id, uint32_t* param);
// Where the system's pop-ups appear; kept for the host (the desktop draws its own toasts).
void XNotifyPositionUI(uint32_t position);
uint32_t GetNotifyPosition();

}  // namespace loom::kernel
