// game/gameplay/gameplay_services.h: every service of another subsystem that rhythm gameplay
// calls, behind one interface. The default forwards to the owners; tests install a recording
// substitute while they run.
#pragma once

namespace game {

class GameplayServices {
 public:
  virtual ~GameplayServices() = default;

  // The current song's progress bit in the active player's profile.
  virtual bool IsCurrentSongBitSet();
};

// The installed services, or the default ones.
GameplayServices& Services();
// Null puts the default back. The caller keeps `services` alive while it is installed.
void SetGameplayServices(GameplayServices* services);

}  // namespace game
