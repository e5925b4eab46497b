/*
 * Gives each listener its own locked queue, which senders fill through Post and the title empties
 * one entry at a time through XNotifyGetNext. Post does not consult the area mask, so a sender has
 * to ask Hears first.
 */
#include "runtime/kernel/xnotify.h"

#include <atomic>

#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"

namespace loom::kernel {
namespace {

std::atomic<uint32_t> g_notifyPosition{0};

}  // namespace

NotifyListener::NotifyListener(KernelState& kernel, uint64_t area_mask)
    : kernel_(&kernel), area_mask_(area_mask) {
  kernel.AddNotifyListener(this);
}

// A static call, since kernel_ may be null by now.
NotifyListener::~NotifyListener() { KernelState::RemoveNotifyListener(this); }

bool NotifyListener::Hears(uint32_t id) const {
  const uint32_t area = id >> 25;
  // The shift leaves 7 bits, up to 127, and shifting a 64-bit mask by 64 or more is undefined,
  // hence the range test. Id 0x02000007 gives area 1, heard with mask 2.
  return area < 64 && (area_mask_ >> area & 1u) != 0;
}

void NotifyListener::Post(uint32_t id, uint32_t param) {
  std::lock_guard guard(lock_);
  if (queue_.size() >= kNotifyQueueSize) {
    LOOM_LOG_WARN("kernel", "Notification {:08X} dropped: the listener's queue is full",
                  queue_.front().id);
    queue_.pop_front();
  }
  queue_.push_back({id, param});
}

bool NotifyListener::Take(uint32_t filter, uint32_t* id, uint32_t* param) {
  std::lock_guard guard(lock_);
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    // Entries passed over stay queued in their order for a later call.
    if (filter != 0 && it->id != filter) continue;
    if (id) *id = it->id;
    if (param) *param = it->param;
    queue_.erase(it);
    return true;
  }
  return false;
}

size_t NotifyListener::queued() const {
  std::lock_guard guard(lock_);
  return queue_.size();
}

object_ref<NotifyListener> XNotifyCreateListener(uint64_t area_mask) {
  KernelState* kernel = KernelState::current();
  if (kernel == nullptr || area_mask == 0) return {};
  return object_ref<NotifyListener>(new NotifyListener(*kernel, area_mask));
}

bool XNotifyGetNext(NotifyListener* listener, uint32_t filter, uint32_t* id, uint32_t* param) {
  return listener != nullptr && listener->Take(filter, id, param);
}

void XNotifyPositionUI(uint32_t position) {
  g_notifyPosition.store(position, std::memory_order_relaxed);
}

uint32_t GetNotifyPosition() { return g_notifyPosition.load(std::memory_order_relaxed); }

}  // namespace loom::kernel
