// runtime/online/database_path.h: the name SQLite is given for a database file.
//
// SQLite's unix file layer resolves a name to its full path, links and all, and refuses one of
// 512 bytes or more, so a database a few folders deeper than that (a portable folder deep in the
// player's folders) would never open. Such a file is reached through a descriptor of its
// folder instead, /proc/self/fd/<n>/<file>, under a file layer that takes the name as given; the
// descriptor stays open as long as this object does, so the log and shared-memory files SQLite
// makes beside the database are found the same way.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace loom::online {

class DatabasePath {
 public:
  DatabasePath() = default;
  // How to reach `path` (its folder must exist), by an absolute name. On failure ok() is false and
  // `problem` says why.
  static DatabasePath For(const std::filesystem::path& path, std::string* problem);
  ~DatabasePath();
  DatabasePath(DatabasePath&& other) noexcept;
  DatabasePath& operator=(DatabasePath&& other) noexcept;
  DatabasePath(const DatabasePath&) = delete;
  DatabasePath& operator=(const DatabasePath&) = delete;

  bool ok() const { return !name_.empty(); }
  // The file name for sqlite3_open_v2 and the file layer to open it with (null: SQLite's own).
  const std::string& name() const { return name_; }
  const char* vfs() const { return vfs_; }
  // The name as a URI with the query `query` (SQLITE_OPEN_URI), such as "mode=ro".
  std::string Uri(std::string_view query) const;

 private:
  std::string name_;
  const char* vfs_ = nullptr;
  int folder_ = -1;  // the folder's descriptor, for a name through it
};

}  // namespace loom::online
