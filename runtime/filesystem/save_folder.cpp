#include "runtime/filesystem/save_folder.h"

#include <utility>

#include "runtime/logging/logging.h"

namespace loom::filesystem {

SaveFolder::SaveFolder(std::filesystem::path folder)
    : folder_(std::move(folder)), taken_(IdentifyFolder(folder_)) {}

bool SaveFolder::InPlace() const {
  const std::optional<FolderIdentity> now = IdentifyFolder(folder_);
  std::lock_guard guard(lock_);
  if (!taken_) {
    // Nothing stood there at start (the folder could not be made then): the first folder there
    // is the one the saves go to.
    taken_ = now;
    return true;
  }
  if (now == taken_) return true;
  if (!reported_) {
    reported_ = true;
    LOOM_LOG_ERROR("core",
                   "The user data folder {} was {} while the game ran; nothing more is saved "
                   "this run, so that every save stays with the folder that was there",
                   folder_.string(), now ? "replaced by another folder" : "moved or removed");
  }
  return false;
}

}  // namespace loom::filesystem
