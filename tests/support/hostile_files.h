// tests/support/hostile_files.h: the files a reader of outside data must refuse without a crash:
// a folder where the file belongs, a file every read of which fails, an empty file.
//
// The unreadable file is a link to /proc/self/mem: a regular file to stat and open, whose read at
// offset 0 fails (nothing is mapped there) for every user, root too, where a mode of 000 would
// not stop root.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace fwk::test {

enum class HostileFile { kFolder, kUnreadable, kEmpty };

inline constexpr HostileFile kHostileFiles[] = {HostileFile::kFolder, HostileFile::kUnreadable,
                                                HostileFile::kEmpty};

inline const char* HostileFileName(HostileFile kind) {
  switch (kind) {
    case HostileFile::kFolder:
      return "folder";
    case HostileFile::kUnreadable:
      return "unreadable";
    case HostileFile::kEmpty:
      return "empty";
  }
  return "?";
}

// Replaces whatever is at `path` by a hostile file of `kind`, making the parents.
inline void MakeHostileFile(const std::filesystem::path& path, HostileFile kind) {
  std::filesystem::remove_all(path);
  std::filesystem::create_directories(path.parent_path());
  switch (kind) {
    case HostileFile::kFolder:
      std::filesystem::create_directories(path / "inside");
      break;
    case HostileFile::kUnreadable:
      std::filesystem::create_symlink("/proc/self/mem", path);
      break;
    case HostileFile::kEmpty:
      std::ofstream(path, std::ios::binary).flush();
      break;
  }
}

}  // namespace fwk::test
