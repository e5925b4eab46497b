// The console's waitable kernel objects: counted references, object_ref handles, and waits on
// one or several objects with the console's time-outs and result codes.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "runtime/status.h"

namespace loom::kernel {

// Wait results beside status::kSuccess (the first object) and status::kTimeout.
constexpr Status kStatusWait0 = 0x00000000u;  // plus the index of the object a wait-any took
constexpr uint32_t kMaximumWaitObjects = 64;

enum class WaitType : uint8_t { kAll, kAny };

struct WaitBlock;

class XObject {
 public:
  enum class Type : uint8_t { kEvent, kThread };

  XObject(const XObject&) = delete;
  XObject& operator=(const XObject&) = delete;

  Type type() const { return type_; }

  void Retain() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one destroys the object.
  void Release();

  // Waits until the object is signalled. timeout is in the console's 100-nanosecond units:
  // null waits for ever, a negative value is relative to now, 0 only tests, a positive value is
  // an absolute system time (since 1601). Returns status::kSuccess or status::kTimeout. No
  // asynchronous calls are queued to game threads, so `alertable` changes nothing; the wait
  // reason and processor mode are the console's bookkeeping.
  Status Wait(uint32_t wait_reason, uint32_t processor_mode, bool alertable,
              const int64_t* timeout);

  // Snapshot for diagnostics and tests: how many waits are asleep on the object now.
  size_t waiter_count() const;

 protected:
  explicit XObject(Type type) : type_(type) {}
  virtual ~XObject();

  // Signal state and waiters are guarded by one dispatcher lock shared by every object, so a
  // wait on several objects sees and takes them atomically.
  static std::mutex& DispatcherLock();

  // Under the dispatcher lock: marks the object signalled and hands it to waiters in the order
  // they began to wait, for as long as it stays signalled.
  void SignalLocked();
  // Under the dispatcher lock: what a satisfied wait takes from the object (an auto-reset
  // event resets itself; a thread stays signalled).
  virtual void OnWaitSatisfied() {}

  bool signalled_ = false;

 private:
  friend Status WaitMultiple(std::span<XObject* const> objects, WaitType type,
                             const int64_t* timeout);
  // Under the dispatcher lock: ends the wait when its objects allow it, taking what it takes.
  static bool TrySatisfyLocked(WaitBlock& block);

  const Type type_;
  std::atomic<int32_t> refs_{1};
  std::vector<WaitBlock*> waiters_;
};

// Waits on up to kMaximumWaitObjects objects, each kept alive (referenced) for as long as the wait
// lasts, as the console's kernel does: a handle closed by another thread meanwhile does not end
// the object under the waiter. kAny returns kStatusWait0 plus the index of the object that ended
// the wait (the lowest signalled one when several already are) and takes only that one; kAll
// returns kStatusWait0 once every object is signalled at the same moment and takes them all
// together, never some of them. status::kTimeout when the time-out passes;
// status::kInvalidParameter for no objects, too many, a null one, or an object given twice to a
// wait-all.
Status WaitMultiple(std::span<XObject* const> objects, WaitType type, const int64_t* timeout);

// A counted handle. Constructing from a pointer adopts a reference the caller already owns
// (what Create functions return); RetainObject adds one.
template <typename T>
class object_ref {
 public:
  object_ref() = default;
  explicit object_ref(T* adopted) : value_(adopted) {}
  object_ref(const object_ref& other) : value_(other.value_) {
    if (value_) {
      value_->Retain();
    }
  }
  object_ref(object_ref&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  template <typename U>
  object_ref(object_ref<U>&& other) noexcept : value_(other.release()) {}
  ~object_ref() { reset(); }

  object_ref& operator=(object_ref other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }

  T* get() const { return value_; }
  T* operator->() const { return value_; }
  T& operator*() const { return *value_; }
  explicit operator bool() const { return value_ != nullptr; }

  // Drops the reference held (CloseHandle).
  void reset() {
    if (T* v = std::exchange(value_, nullptr)) {
      v->Release();
    }
  }
  // Gives up the reference without dropping it; the caller releases it later.
  [[nodiscard]] T* release() { return std::exchange(value_, nullptr); }

 private:
  T* value_ = nullptr;
};

template <typename T>
object_ref<T> RetainObject(T* object) {
  if (object) {
    object->Retain();
  }
  return object_ref<T>(object);
}

}  // namespace loom::kernel
