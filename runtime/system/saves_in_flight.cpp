/*
 * Keeps an exit from cutting off a player's save. A save goes from due to in flight when its job
 * begins, and one mutex guards the count, the due flag and the stored writer together. An exit
 * takes over a save that is still due, writes it on its own thread, then waits for the count to
 * reach zero.
 */
#include "runtime/system/saves_in_flight.h"

#include <utility>

#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"

namespace loom::system {
namespace {

SavesInFlight* CurrentCounter() {
  kernel::KernelState* kernel = kernel::KernelState::current();
  return kernel != nullptr ? kernel->services().saves_in_flight : nullptr;
}

}  // namespace

void SavesInFlight::Begin() {
  std::lock_guard lock(mutex_);
  ++count_;
  // The job that has just started covers the due save, so an exit now waits for it instead of
  // writing it again.
  due_ = false;
  due_write_ = nullptr;
}

void SavesInFlight::End() {
  std::lock_guard lock(mutex_);
  // The count is unsigned: an unmatched End at zero would wrap to a huge number and make exits
  // wait out their limit.
  if (count_ > 0) --count_;
  changed_.notify_all();
}

uint32_t SavesInFlight::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void SavesInFlight::MarkDue(std::function<bool()> write) {
  std::lock_guard lock(mutex_);
  // An empty function leaves nothing due, as DropDue does.
  due_ = write != nullptr;
  due_write_ = std::move(write);
}

void SavesInFlight::DropDue() {
  std::lock_guard lock(mutex_);
  due_ = false;
  due_write_ = nullptr;
}

bool SavesInFlight::due() const {
  std::lock_guard lock(mutex_);
  return due_;
}

bool SavesInFlight::WaitForNone(std::string_view reason, std::chrono::milliseconds limit) {
  std::function<bool()> write;
  {
    std::lock_guard lock(mutex_);
    if (due_) {
      // Taken over: the game's own save, should it start meanwhile, writes the same progress.
      write = std::move(due_write_);
      due_ = false;
      due_write_ = nullptr;
      // Counted under the same lock that clears the due flag, so another waiter cannot find the
      // save neither due nor in flight.
      ++count_;
    }
  }
  if (write) {
    // Runs with the mutex released, since a writer that itself calls Begin or End would otherwise
    // deadlock. Its time does not count towards `limit`.
    if (write()) {
      LOOM_LOG_INFO("core", "{}: the save that was due to start was written", reason);
    } else {
      LOOM_LOG_WARN("core", "{}: the save that was due to start could not be written", reason);
    }
    End();
  }
  std::unique_lock lock(mutex_);
  if (count_ == 0) return true;
  LOOM_LOG_INFO("core", "{}: waiting for {} save(s) in flight", reason, count_);
  const auto start = std::chrono::steady_clock::now();
  // The predicate is checked on each wake-up, because End notifies even when other saves remain.
  if (!changed_.wait_for(lock, limit, [&] { return count_ == 0; })) {
    LOOM_LOG_WARN("core", "{}: gave up after {} ms with {} save(s) still in flight", reason,
                  limit.count(), count_);
    return false;
  }
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  LOOM_LOG_INFO("core", "{}: saves finished after {} ms", reason, waited.count());
  return true;
}

// The counter is looked up once and kept, so the destructor ends the save on the same counter even
// if the current kernel changes meanwhile.
SaveInFlightScope::SaveInFlightScope() : saves_(CurrentCounter()) {
  if (saves_ != nullptr) saves_->Begin();
}

SaveInFlightScope::~SaveInFlightScope() {
  if (saves_ != nullptr) saves_->End();
}

void MarkSaveDue(std::function<bool()> write) {
  if (SavesInFlight* saves = CurrentCounter()) saves->MarkDue(std::move(write));
}

void DropDueSave() {
  if (SavesInFlight* saves = CurrentCounter()) saves->DropDue();
}

}  // namespace loom::system
