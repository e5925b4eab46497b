/*
 * Switches the game between song play, the front end and the Visualiser, and starts each kind of
 * session. A starter fills the session settings first and calls SetGameMode last, because that
 * call begins the song or the Visualiser at once from those settings. SelectSongByName separately
 * points the music stream at a song from the catalogue.
 */
#include "game/flow/game_mode.h"

#include "game/audio/music_stream.h"
#include "game/fireworks/spectrum_analysis.h"
#include "game/flow/flow_neighbours.h"
#include "game/flow/game_instance.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_flow.h"
#include "game/flow/tuning_block.h"
#include "game/online/song_catalogue.h"
#include "game/port/music_hooks.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

// What a starter writes; nothing where a field is left as it was.
struct SessionStart {
  // A variant of -1 marks the player count that is not in use: one-player starters pass it for
  // twoPlayerVariant, two-player starters for onePlayerVariant, and the Visualiser, with 0
  // players, for both.
  int32_t playerCount;
  int32_t onePlayerVariant;
  int32_t twoPlayerVariant;
  uint8_t flagA;
  uint8_t flagB;
};

void ApplySessionStart(const SessionStart& start) {
  SessionSettings& s = Session();
  s.playerCount = start.playerCount;
  s.onePlayerVariant = start.onePlayerVariant;
  s.twoPlayerVariant = start.twoPlayerVariant;
  s.flagA = start.flagA;
  s.flagB = start.flagB;
}

}  // namespace

void SetGameMode(GameInstance& game, int32_t mode) {
  namespace kernel = loom::kernel;
  FlowNeighbours& n = Neighbours();
  SessionSettings& session = Session();
  // Kept before the session is overwritten, so that StartSong can be told whether song play was
  // already the mode.
  const int32_t old = session.gameMode;
  session.gameMode = mode;
  switch (mode) {
    case kGameModeSongPlay:
      n.ResetLoopVoices(game.loopVoices);
      kernel::XEnableScreenSaver(true);
      StartSong(game, old == kGameModeSongPlay);
      break;
    case kGameModeFrontEnd:
      kernel::XEnableScreenSaver(true);
      // CreateSubsystems also comes through here at start-up, when no song has been started yet,
      // so StopSong has to cope with that.
      StopSong(game);
      // The next Visualiser session sets its presence again.
      game.presenceSet = 0;
      break;
    case kGameModeVisualiser:
      // The console's inactivity handling stays off while the Visualiser plays.
      kernel::XEnableScreenSaver(false);
      RequestBackgroundMusic();
      n.VisualiserStart(game);
      break;
    default:
      break;
  }
  // Runs after every case, including a mode the switch does not know, which is still stored in the
  // session.
  n.UpdateLoopVoices(game.loopVoices, 0.0f);
}

void StartSessionType0() {
  ApplySessionStart({1, 0, -1, 0, 0});
  SetGameMode(Game(), kGameModeSongPlay);
}

void StartSessionType1() {
  ApplySessionStart({1, 1, -1, 1, 1});
  Session().variantArg = 0;
  SetGameMode(Game(), kGameModeSongPlay);
}

void StartSessionType4() {
  ApplySessionStart({2, -1, 1, 0, 0});
  SetGameMode(Game(), kGameModeSongPlay);
}

void StartSessionType5(int32_t variantArg) {
  ApplySessionStart({2, -1, 0, 1, 1});
  Session().variantArg = variantArg;
  SetGameMode(Game(), kGameModeSongPlay);
}

void StartVisualiserType6() {
  ApplySessionStart({0, -1, -1, 1, 0});
  Session().visualiserPresence = 0;
  SetGameMode(Game(), kGameModeVisualiser);
}

void StartSessionType7() {
  ApplySessionStart({1, 2, -1, 0, 0});
  // Not part of SessionStart, so it is set separately, and before SetGameMode starts the song.
  Tuning().noFailFlag = 1;
  SetGameMode(Game(), kGameModeSongPlay);
}

void StartSessionType8() {
  ApplySessionStart({1, 3, -1, 0, 0});
  Tuning().noFailFlag = 1;
  SetGameMode(Game(), kGameModeSongPlay);
}

void StartVisualiserType9() {
  ApplySessionStart({0, -1, -1, 1, 0});
  Session().visualiserPresence = 1;
  SetGameMode(Game(), kGameModeVisualiser);
}

void ReturnToFrontEnd() { SetGameMode(Game(), kGameModeFrontEnd); }

void SelectSongByName(std::string_view name) {
  FlowNeighbours& n = Neighbours();
  // An unknown name returns before the music is touched, so the current track plays on.
  const Song* song = n.FindSongByName(Catalogue(), name);
  if (song == nullptr) {
    LOOM_LOG_WARN("game", "No song named '{}' in the catalogue; the song stays as chosen before",
                  name);
    return;
  }
  MusicStream& stream = *Game().musicStream;
  n.StopMusic(stream);
  // The song's files lie in its group's folder: the track opens as folder + name, and the
  // chart's paths are built from the same folder.
  stream.folder = song->group != nullptr ? song->group->folder : std::string();
  n.MusicSetTrack(stream, name);
}

}  // namespace game
