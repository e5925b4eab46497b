// runtime/filesystem/folder_lock.h: one process at a time on a folder. The lock is the system's
// advisory lock on a file in the folder, so it goes with the process however it ends (a crash,
// a kill, an exit without destructors) and is never left behind to refuse the next start.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace loom::filesystem {

class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

enum class FolderLockResult : uint8_t { kHeld, kHeldElsewhere, kFailed };

// Takes the lock file `name` in `folder` (made when missing) for this process, without waiting.
// kHeldElsewhere when another process holds it; kFailed (with `error`) when the file cannot be
// made or locked. `lock` holds it until it is destroyed or the process ends; a child process
// started later does not inherit it.
FolderLockResult LockFolder(const std::filesystem::path& folder, const std::string& name,
                            std::unique_ptr<FolderLock>& lock, std::string* error = nullptr);

}  // namespace loom::filesystem
