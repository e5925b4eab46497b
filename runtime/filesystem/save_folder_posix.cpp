/*
 * Identifies a folder by the device and inode that stat reports after following links; anything
 * else there gives no identity.
 */
#include <sys/stat.h>

#include "runtime/filesystem/save_folder.h"

namespace loom::filesystem {

std::optional<FolderIdentity> IdentifyFolder(const std::filesystem::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return FolderIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace loom::filesystem
