// game/foundation/host_game_files.h: the game's files on the host: console paths resolved
// through the runtime's path devices ("game:" to the game data folder, never outside its root),
// read with the host's file calls. The host installs one with SetGameFiles at start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "game/foundation/game_files.h"

namespace loom::filesystem {
class DeviceTable;
}

namespace game {

class HostGameFiles final : public GameFileSystem {
 public:
  // `devices` must outlive this object.
  explicit HostGameFiles(const loom::filesystem::DeviceTable& devices) : devices_(devices) {}
  std::unique_ptr<GameFile> Open(std::string_view consolePath, FileOpenMode mode) override;

 private:
  const loom::filesystem::DeviceTable& devices_;
};

// Files of the game data the host prepared in memory because it could not rewrite them on disk
// (an install the player may not write to): a read of such a file through HostGameFiles gets
// these bytes instead of the disk's, for the rest of the process. Keyed by the file's host path
// (the same file however the path is written); set before the game reads the file.
void SetPreparedGameFile(const std::filesystem::path& hostPath, std::string bytes);
// Drops what was prepared for `hostPath` (its file on disk now holds it).
void ForgetPreparedGameFile(const std::filesystem::path& hostPath);
// The bytes prepared for `hostPath`, if any.
std::optional<std::string> PreparedGameFile(const std::filesystem::path& hostPath);

}  // namespace game
