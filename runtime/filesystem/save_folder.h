// runtime/filesystem/save_folder.h: the user-data folder a run saves into, as the run found it.
//
// The run's lock is on that folder, and the statistics database stays open in it: a folder
// renamed, moved or removed while the game runs takes both along, and a save by the old path
// would make a new, empty folder there, apart from everything else the player keeps. So every
// writer of the user data asks InPlace first. Once the path leads to another folder (another
// device or inode) or to nothing, nothing more is saved this run, and the log says so once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

namespace loom::filesystem {

// What tells one folder from another on the host: its volume and its number there.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t index = 0;

  bool operator==(const FolderIdentity&) const = default;
};

// The identity of the folder `path` leads to (links followed); nothing when it is no folder.
std::optional<FolderIdentity> IdentifyFolder(const std::filesystem::path& path);

class SaveFolder {
 public:
  // Takes the folder's identity now; a folder that does not exist yet is taken once it does.
  explicit SaveFolder(std::filesystem::path folder);

  const std::filesystem::path& path() const { return folder_; }

  // Whether saves may go into the folder: false from the moment its path no longer leads to the
  // folder the run took (said once in the log), true again should the folder come back there.
  bool InPlace() const;

 private:
  const std::filesystem::path folder_;
  mutable std::mutex lock_;
  mutable std::optional<FolderIdentity> taken_;
  mutable bool reported_ = false;
};

}  // namespace loom::filesystem
