#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "runtime/online/database_path.h"

namespace loom::online {
namespace {

// Room for what SQLite adds to a database's name for the files beside it ("-journal").
constexpr size_t kNameRoom = 16;

int KeepName(sqlite3_vfs*, const char* name, int size, char* out) {
  const size_t length = std::strlen(name);
  if (size <= 0 || length >= static_cast<size_t>(size)) return SQLITE_CANTOPEN;
  std::memcpy(out, name, length + 1);
  return SQLITE_OK;
}

// SQLite's unix file layer, but for the full path of a name: a name through a folder's
// descriptor is the path the kernel takes, and resolving it would give back the long one.
const char* NameKeepingVfs() {
  static sqlite3_vfs vfs = [] {
    sqlite3_vfs copy{};
    if (const sqlite3_vfs* unix_vfs = sqlite3_vfs_find("unix")) copy = *unix_vfs;
    copy.pNext = nullptr;
    copy.zName = "flarewick-folder-descriptor";
    copy.xFullPathname = &KeepName;
    return copy;
  }();
  static const bool registered = vfs.xOpen != nullptr && sqlite3_vfs_register(&vfs, 0) == SQLITE_OK;
  return registered ? vfs.zName : nullptr;
}

}  // namespace

DatabasePath DatabasePath::For(const std::filesystem::path& path, std::string* problem) {
  DatabasePath result;
  std::error_code error;
  const std::filesystem::path full = std::filesystem::weakly_canonical(path, error);
  const sqlite3_vfs* own = sqlite3_vfs_find(nullptr);
  const size_t limit = own != nullptr ? static_cast<size_t>(own->mxPathname) : 0;
  if (error || full.native().size() + kNameRoom < limit) {
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    result.name_ = error ? path.string() : absolute.string();
    return result;
  }
  const char* vfs = NameKeepingVfs();
  const int folder = open(full.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (vfs == nullptr || folder < 0) {
    const int code = errno;
    if (folder >= 0) close(folder);
    if (problem != nullptr) {
      *problem = fmt::format(
          "its path is {} bytes long, more than SQLite takes, and {}", full.native().size(),
          vfs == nullptr ? std::string("no file layer for a shorter name could be set up")
                         : "its folder cannot be opened: " +
                               std::error_code(code, std::generic_category()).message());
    }
    return result;
  }
  result.name_ = fmt::format("/proc/self/fd/{}/{}", folder, full.filename().string());
  result.vfs_ = vfs;
  result.folder_ = folder;
  return result;
}

DatabasePath::~DatabasePath() {
  if (folder_ >= 0) close(folder_);
}

}  // namespace loom::online
