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
  // The lock file is the folder's own: a link left at its name is removed, never followed (which
  // would make or hold a file outside the folder), and the file made in its place. Two games
  // that both find the link both open the one file made after it.
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  int descriptor = open(path.c_str(), kFlags, 0644);
  if (descriptor < 0 && errno == ELOOP && (unlink(path.c_str()) == 0 || errno == ENOENT)) {
    descriptor = open(path.c_str(), kFlags, 0644);
  }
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
