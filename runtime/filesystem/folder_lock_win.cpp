/*
 * Holds a folder for one process through an exclusive byte lock on a file inside it. The file is
 * opened with full sharing, so a second process can open it too and is turned away at the lock,
 * which lets the result tell "held elsewhere" from a real failure.
 */
#include <windows.h>

#include <system_error>

#include "runtime/filesystem/folder_lock.h"

namespace loom::filesystem {
namespace {

// Owns the handle; closing it gives up the lock, so the object must live as long as the folder is
// in use.
class WindowsFolderLock final : public FolderLock {
 public:
  explicit WindowsFolderLock(HANDLE file) : file_(file) {}
  ~WindowsFolderLock() override { CloseHandle(file_); }
  WindowsFolderLock(const WindowsFolderLock&) = delete;
  WindowsFolderLock& operator=(const WindowsFolderLock&) = delete;

 private:
  HANDLE file_;
};

std::string Describe(const std::filesystem::path& path, DWORD code) {
  return path.string() + ": " + std::system_category().message(static_cast<int>(code));
}

}  // namespace

FolderLockResult LockFolder(const std::filesystem::path& folder, const std::string& name,
                            std::unique_ptr<FolderLock>& lock, std::string* error) {
  const std::filesystem::path path = folder / name;
  // Not inheritable: a process started later does not hold the lock.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (error != nullptr) *error = Describe(path, GetLastError());
    return FolderLockResult::kFailed;
  }
  // Zeroed, it places the lock at offset 0, one byte long. Windows allows locking past the end of
  // a file, so an empty one will do.
  OVERLAPPED at{};
  if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    // Read before CloseHandle, which may change the last error.
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (code == ERROR_LOCK_VIOLATION) return FolderLockResult::kHeldElsewhere;
    if (error != nullptr) *error = Describe(path, code);
    return FolderLockResult::kFailed;
  }
  lock = std::make_unique<WindowsFolderLock>(file);
  return FolderLockResult::kHeld;
}

}  // namespace loom::filesystem
