/*
 * Watches a content folder from a thread and broadcasts a kernel notification when its item
 * folders differ from the last snapshot. Start runs a loop of Poll calls, Poll compares a fresh
 * Scan with last_, and the destructor ends the loop and joins. stop_lock_ guards stopping_ but not
 * the scan state, so nothing else may call Poll once Start has run.
 */
#include "runtime/content/content_watcher.h"

#include <algorithm>
#include <system_error>

#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xnotify.h"
#include "runtime/logging/logging.h"

namespace loom::content {

ContentWatcher::ContentWatcher(std::filesystem::path type_folder, kernel::KernelState& kernel,
                               Clock clock)
    : type_folder_(std::move(type_folder)), kernel_(kernel), clock_(std::move(clock)) {}

ContentWatcher::~ContentWatcher() {
  {
    // Setting the flag under the lock keeps the wake-up from falling between the thread's test of
    // stopping_ and its wait.
    std::lock_guard guard(stop_lock_);
    stopping_ = true;
  }
  stop_signal_.notify_all();
  if (thread_.joinable()) thread_.join();
}

ContentWatcher::Snapshot ContentWatcher::Scan() const {
  Snapshot items;
  std::error_code error;
  for (std::filesystem::directory_iterator it(type_folder_, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code entry_error;
    if (!it->is_directory(entry_error)) continue;
    const std::filesystem::file_time_type changed = it->last_write_time(entry_error);
    items.emplace_back(it->path().filename().string(),
                       entry_error ? std::filesystem::file_time_type{} : changed);
  }
  // Directory order is unspecified; sorting lets Poll compare two snapshots with a plain !=.
  std::sort(items.begin(), items.end());
  return items;
}

bool ContentWatcher::Poll() {
  const std::chrono::steady_clock::time_point now = clock_();
  if (scanned_ && now - last_scan_ < kRescanInterval) return false;
  Snapshot items = Scan();
  last_scan_ = now;
  if (!scanned_) {
    scanned_ = true;
    last_ = std::move(items);
    return true;
  }
  if (items != last_) {
    // Names alone decide: going from {A, B} to {A, C} counts as added because of C, and the loss
    // of B gets no notification of its own.
    const bool added = std::any_of(items.begin(), items.end(), [this](const auto& item) {
      return std::none_of(last_.begin(), last_.end(),
                          [&item](const auto& old) { return old.first == item.first; });
    });
    LOOM_LOG_INFO("core", "Content folder {} changed: {} item folders now{}", type_folder_.string(),
                  items.size(), added ? ", a new one among them" : "");
    kernel_.BroadcastNotification(
        added ? kernel::kNotifyContentInstalled : kernel::kNotifyStorageDevicesChanged, 0);
    last_ = std::move(items);
  }
  return true;
}

void ContentWatcher::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] {
    std::unique_lock lock(stop_lock_);
    while (!stopping_) {
      // The lock is released during the scan so that the destructor can set stopping_ without
      // waiting for the disk; its join still waits for that scan to end.
      lock.unlock();
      Poll();
      lock.lock();
      stop_signal_.wait_for(lock, kRescanInterval, [this] { return stopping_; });
    }
  });
}

}  // namespace loom::content
