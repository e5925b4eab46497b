#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "runtime/filesystem/folder_lock.h"

namespace loom::filesystem {
namespace {

class PosixFolderLock final : public FolderLock {
 public:
  explicit PosixFolderLock(int descriptor) : descriptor_(descriptor) {}
  ~PosixFolderLock() override { close(descriptor_); }
  PosixFolderLock(const PosixFolderLock&) = delete;
  PosixFolderLock& operator=(const PosixFolderLock&) = delete;

 private:
  int descriptor_;
};

}  // namespace

FolderLockResult LockFolder(const std::filesystem::path& folder, const std::string& name,
                            std::unique_ptr<FolderLock>& lock, std::string* error) {
  const std::filesystem::path path = folder / name;
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor < 0) {
    if (error != nullptr) {
      *error = path.string() + ": " + std::error_code(errno, std::generic_category()).message();
    }
    return FolderLockResult::kFailed;
  }
  if (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    close(descriptor);
    if (code == EWOULDBLOCK) return FolderLockResult::kHeldElsewhere;
    if (error != nullptr) {
      *error = path.string() + ": " + std::error_code(code, std::generic_category()).message();
    }
    return FolderLockResult::kFailed;
  }
  lock = std::make_unique<PosixFolderLock>(descriptor);
  return FolderLockResult::kHeld;
}

}  // namespace loom::filesystem
