#include "runtime/kernel/xobject.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <optional>

namespace loom::kernel {

// One waiting thread. Lives on its stack; registered with every object it waits on for as long
// as it sleeps, and satisfied either by itself or by the thread that signals.
struct WaitBlock {
  std::span<XObject* const> objects;
  WaitType type = WaitType::kAny;
  int32_t satisfied_index = -1;
  std::condition_variable wake;
};

namespace {

using WaitClock = std::chrono::steady_clock;
using WaitTicks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;  // 100 ns

// Seconds between the console's time origin (1601-01-01) and the host's (1970-01-01).
constexpr int64_t kWaitTimeOriginToUnixSeconds = 11644473600;

// now plus a non-negative count of ticks, saturating at the clock's end.
WaitClock::time_point WaitClockAfter(WaitClock::time_point now, int64_t ticks) {
  const WaitTicks room = std::chrono::duration_cast<WaitTicks>(WaitClock::time_point::max() - now);
  if (ticks >= room.count()) {
    return WaitClock::time_point::max();
  }
  return now + std::chrono::duration_cast<WaitClock::duration>(WaitTicks(ticks));
}

std::optional<WaitClock::time_point> WaitDeadlineFor(const int64_t* timeout) {
  if (!timeout) {
    return std::nullopt;
  }
  const WaitClock::time_point now = WaitClock::now();
  if (*timeout <= 0) {
    // A wait so long that the clock cannot express its end is a wait for ever.
    const WaitClock::time_point end =
        WaitClockAfter(now, *timeout == INT64_MIN ? INT64_MAX : -*timeout);
    return end == WaitClock::time_point::max() ? std::nullopt : std::optional(end);
  }
  const int64_t since_origin =
      std::chrono::duration_cast<WaitTicks>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      kWaitTimeOriginToUnixSeconds * 10000000;
  return WaitClockAfter(now, std::max<int64_t>(0, *timeout - since_origin));
}

// References the objects of one wait until it ends. Declared before the dispatcher lock is
// taken, so that a last reference is dropped (and its object destroyed) outside the lock.
class WaitObjectsHold {
 public:
  explicit WaitObjectsHold(std::span<XObject* const> objects) : objects_(objects) {
    for (XObject* o : objects_) {
      o->Retain();
    }
  }
  ~WaitObjectsHold() {
    for (XObject* o : objects_) {
      o->Release();
    }
  }
  WaitObjectsHold(const WaitObjectsHold&) = delete;
  WaitObjectsHold& operator=(const WaitObjectsHold&) = delete;

 private:
  std::span<XObject* const> objects_;
};

}  // namespace

std::mutex& XObject::DispatcherLock() {
  // Never destroyed: detached game threads may still wait or signal while the process ends.
  static std::mutex* const lock = new std::mutex;
  return *lock;
}

XObject::~XObject() = default;

void XObject::Release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete this;
  }
}

Status XObject::Wait(uint32_t, uint32_t, bool, const int64_t* timeout) {
  XObject* const self = this;
  return WaitMultiple(std::span<XObject* const>(&self, 1), WaitType::kAny, timeout);
}

Status WaitMultiple(std::span<XObject* const> objects, WaitType type, const int64_t* timeout) {
  if (objects.empty() || objects.size() > kMaximumWaitObjects ||
      std::find(objects.begin(), objects.end(), nullptr) != objects.end()) {
    return status::kInvalidParameter;
  }
  if (type == WaitType::kAll) {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (std::find(objects.begin() + i + 1, objects.end(), objects[i]) != objects.end()) {
        return status::kInvalidParameter;
      }
    }
  }
  const std::optional<WaitClock::time_point> deadline = WaitDeadlineFor(timeout);

  const WaitObjectsHold hold(objects);
  WaitBlock block;
  block.objects = objects;
  block.type = type;
  std::unique_lock<std::mutex> lock(XObject::DispatcherLock());
  if (XObject::TrySatisfyLocked(block)) {
    return kStatusWait0 + static_cast<Status>(block.satisfied_index);
  }
  if (deadline && *deadline <= WaitClock::now()) {
    return status::kTimeout;
  }
  for (XObject* o : objects) {
    o->waiters_.push_back(&block);
  }
  while (block.satisfied_index < 0) {
    if (!deadline) {
      block.wake.wait(lock);
    } else if (block.wake.wait_until(lock, *deadline) == std::cv_status::timeout &&
               block.satisfied_index < 0) {
      for (XObject* o : objects) {
        std::erase(o->waiters_, &block);
      }
      return status::kTimeout;
    }
  }
  return kStatusWait0 + static_cast<Status>(block.satisfied_index);
}

size_t XObject::waiter_count() const {
  std::lock_guard<std::mutex> lock(DispatcherLock());
  return waiters_.size();
}

bool XObject::TrySatisfyLocked(WaitBlock& block) {
  const std::span<XObject* const> objects = block.objects;
  if (block.type == WaitType::kAny) {
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->signalled_) {
        objects[i]->OnWaitSatisfied();
        block.satisfied_index = static_cast<int32_t>(i);
        return true;
      }
    }
    return false;
  }
  if (!std::all_of(objects.begin(), objects.end(), [](XObject* o) { return o->signalled_; })) {
    return false;
  }
  for (XObject* o : objects) {
    o->OnWaitSatisfied();
  }
  block.satisfied_index = 0;
  return true;
}

void XObject::SignalLocked() {
  signalled_ = true;
  // Waiters are woken in the order they began to wait; a satisfied one leaves every list it is
  // in, so walk a snapshot.
  const std::vector<WaitBlock*> waiting = waiters_;
  for (WaitBlock* block : waiting) {
    if (!signalled_) {
      break;
    }
    if (block->satisfied_index >= 0 || !TrySatisfyLocked(*block)) {
      continue;
    }
    for (XObject* o : block->objects) {
      std::erase(o->waiters_, block);
    }
    block->wake.notify_one();
  }
}

}  // namespace loom::kernel
