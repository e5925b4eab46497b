/*
 * Maps a console path to a host path by text alone, without looking at the file system.
 */
#include "sdk/share/loomwork/entry_path.h"

#include <algorithm>
#include <string>

#include "sdk/share/loomwork/path_text.h"

namespace loom {

std::filesystem::path ResolveEntryHostPath(std::string_view entry_path,
                                           const std::filesystem::path& game_data_root) {
  constexpr std::string_view kGameDevice = "game:\\";
  constexpr std::string_view kDrive = "d:\\";
  std::string_view relative;
  if (entry_path.size() >= kGameDevice.size() && entry_path.starts_with(kGameDevice)) {
    relative = entry_path.substr(kGameDevice.size());
  } else if (entry_path.size() >= kDrive.size() && entry_path.starts_with(kDrive)) {
    relative = entry_path.substr(kDrive.size());
  } else if (entry_path.size() > 2) {
    // Only a path without a known prefix comes here, and it is kept whole. With a prefix,
    // "game:\media\a.xex" leaves "media\a.xex" and ends as "media/a.xex" below the root.
    relative = entry_path;
  }
  std::string host(relative);
  std::replace(host.begin(), host.end(), '\\', '/');
  return game_data_root / PathFromUtf8(host);
}

}  // namespace loom
