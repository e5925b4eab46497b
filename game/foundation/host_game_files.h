// game/foundation/host_game_files.h: the game's files on the host: console paths resolved
// through the runtime's path devices ("game:" to the game data folder, never outside its root),
// read with the host's file calls. The host installs one with SetGameFiles at start.
#pragma once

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

}  // namespace game
