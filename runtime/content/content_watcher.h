// runtime/content/content_watcher.h: tells the title when the installed items of a content type
// change under it, as the console's system does when content is installed or a storage device
// comes or goes. The desktop has no such event: a player copies a song pack into the user data
// while the game runs, so the type's folder is looked at again every kRescanInterval.
//
// A new item is announced as installed content (0x02000007); any other change to the items (one
// removed, or the top of an item's folder changed) as changed storage (0x0B). Either makes the
// game scan its song packs again; one notification per rescan that saw a change. The first scan
// only sets what later scans are compared with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace loom::kernel {
class KernelState;
}

namespace loom::content {

class ContentWatcher {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  static constexpr std::chrono::seconds kRescanInterval{2};

  // `kernel` must outlive the watcher. The folder need not exist.
  ContentWatcher(std::filesystem::path type_folder, kernel::KernelState& kernel,
                 Clock clock = &std::chrono::steady_clock::now);
  ~ContentWatcher();
  ContentWatcher(const ContentWatcher&) = delete;
  ContentWatcher& operator=(const ContentWatcher&) = delete;

  // Rescans when kRescanInterval has passed since the last scan (the first call always scans)
  // and broadcasts what changed. True when it scanned.
  bool Poll();
  // Polls on a thread of its own until the watcher is destroyed, so no game thread waits on the
  // disk.
  void Start();

 private:
  // Each item folder's name and the last change of its top level.
  using Snapshot = std::vector<std::pair<std::string, std::filesystem::file_time_type>>;
  Snapshot Scan() const;

  const std::filesystem::path type_folder_;
  kernel::KernelState& kernel_;
  const Clock clock_;
  bool scanned_ = false;
  std::chrono::steady_clock::time_point last_scan_{};
  Snapshot last_;

  std::mutex stop_lock_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace loom::content
