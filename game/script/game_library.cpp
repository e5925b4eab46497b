// The Game library: the scripts start, restart, resume and leave sessions, close them with their
// achievements and saved results, query the session's status, list the catalogue's song groups
// and songs with the active player's progress, and play the game's sounds. The game's state
// changes only through the game flow's entry points; a binding given the wrong argument types
// does nothing and returns nothing.
#include <algorithm>
#include <lua.hpp>
#include <string>

#include "game/audio/music_stream.h"
#include "game/audio/sound_instance.h"
#include "game/audio/sound_slots.h"
#include "game/flow/game_instance.h"
#include "game/flow/game_mode.h"
#include "game/flow/session_settings.h"
#include "game/flow/song_flow.h"
#include "game/flow/song_play.h"
#include "game/flow/song_results.h"
#include "game/flow/startup_resources.h"
#include "game/foundation/lua_table.h"
#include "game/gameplay/gameplay_services.h"
#include "game/module_data.h"
#include "game/online/player_record.h"
#include "game/online/profile_save.h"
#include "game/online/song_catalogue.h"
#include "game/port/options_menu.h"
#include "game/port/port_services.h"
#include "game/port/prompt_labels.h"
#include "game/script/binding_args.h"
#include "game/script/screen_manager.h"
#include "game/script/script_libraries.h"
#include "game/script/script_system.h"
#include "game/ui/display_text.h"
#include "game/ui/leaderboard_element.h"
#include "game/ui/spinner_element.h"
#include "game/ui/ui_element_manager.h"
#include "runtime/kernel/xam_system.h"
#include "runtime/kernel/xam_ui.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

constexpr int32_t kSessionTypeCount = 10;
constexpr uint32_t kProgressBitsPerLevel = 35;

// GameGlobals.session_active, when GameGlobals is a table.
void SetGlobalTableFlag(lua_State* state, bool value) {
  const auto& md = md::Data();
  lua_getglobal(state, md.kGameGlobalsTable.c_str());
  if (lua_istable(state, -1)) SetTableBool(state, md.kSessionActiveField, value ? 1 : 0);
  lua_pop(state, 1);
}

// The active player's progress bit: level * 35 + song index. The bitmap covers levels 0 to 2
// and song indexes 0 to 34; anything else is no progress rather than a read past it.
bool ProgressBit(int64_t level, int64_t songIndex) {
  if (level < 0 || level >= kDifficultyCount || songIndex < 0 || songIndex >= kSongIdCount) {
    return false;
  }
  const PlayerRecord& record =
      GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer));
  const uint32_t bit =
      static_cast<uint32_t>(level) * kProgressBitsPerLevel + static_cast<uint32_t>(songIndex);
  return ((record.save.progressBits[bit / 32] >> (bit % 32)) & 1u) != 0;
}

const Song* CurrentSong() {
  const MusicStream* stream = Game().musicStream.get();
  if (stream == nullptr) return nullptr;
  return Catalogue().FindByName(stream->trackName);
}

// A song's value for a level and play variant in a one-player session (the song's view id);
// 0 for any other player count, level or variant.
uint16_t SongValue(const Song* song, int32_t level, int32_t variant, int32_t players) {
  if (song == nullptr || players != 1) return 0;
  if (level < 0 || level >= kDifficultySlots || variant < 0 || variant > 1) return 0;
  return static_cast<uint16_t>(
      song->viewIds[static_cast<size_t>(variant)][static_cast<size_t>(level)]);
}

int StartSession(lua_State* state) {
  if (!IsTableArg(state, 1)) return 0;
  // The fields are read from the table on top, so whatever follows it is dropped.
  lua_settop(state, 1);
  SessionSettings& session = Session();
  const bool hasSong = GetTableFieldType(state, "song") == kLuaFieldString ||
                       GetTableFieldType(state, "song") == kLuaFieldNumber;
  const std::string song = GetTableString(state, "song");
  const int32_t type = GetTableInt(state, "session_type");
  const int32_t pad = GetTableInt(state, "pad");
  session.SetOption(0, static_cast<uint32_t>(pad) & 0xFF);
  const uint32_t unsignedType = static_cast<uint32_t>(type);
  const bool readsSecondPad = unsignedType == 4 || unsignedType == 5;
  const bool readsLevel = unsignedType <= 2 || unsignedType == 4 || unsignedType == 5 ||
                          unsignedType == 7 || unsignedType == 8;
  const int32_t modeArg = unsignedType == 5 ? GetTableInt(state, "mode_arg") : 0;
  if (readsSecondPad) {
    session.SetOption(1, static_cast<uint32_t>(GetTableInt(state, "second_pad")) & 0xFF);
  }
  bool levelTaken = true;
  if (readsLevel) {
    // A level outside 0..2 would index past the per-level tables; the session does not start.
    levelTaken = session.SetLevelIndex(static_cast<int32_t>(GetTableU32(state, "level")));
  }
  if (type != 6 && type != 9 && hasSong) SelectSongByName(song);
  if (unsignedType >= kSessionTypeCount) return 0;
  if (!levelTaken) {
    LOOM_LOG_WARN("script", "Game.StartSession: session type {} not started: its level is refused",
                  type);
    return 0;
  }
  switch (type) {
    case 0:
      StartSessionType0();
      break;
    case 1:
      StartSessionType1();
      break;
    case 4:
      StartSessionType4();
      break;
    case 5:
      StartSessionType5(modeArg);
      break;
    case 6:
      StartVisualiserType6();
      break;
    case 7:
      StartSessionType7();
      break;
    case 8:
      StartSessionType8();
      break;
    case 9:
      StartVisualiserType9();
      break;
    default:
      return 0;  // 2 and 3 start nothing
  }
  SetGlobalTableFlag(state, type != 9);
  return 0;
}

int RestartSongBinding(lua_State*) {
  RestartSong();
  return 0;
}

int ReturnToFrontEndBinding(lua_State* state) {
  ReturnToFrontEnd();
  if (StatsSession* session = Game().statsSession.get()) session->Delete();
  SetGlobalTableFlag(state, false);
  return 0;
}

// Song play runs on the game object's music stream and play timeline, which the start-up job
// creates: a script that calls into song play before then changes nothing.
bool SongPlayReady() {
  const GameInstance& game = Game();
  return game.musicStream != nullptr && game.playTimeline != nullptr;
}

int ResumePlay(lua_State*) {
  if (SongPlayReady()) SetPlayState(Game(), kPlayStatePlaying);
  return 0;
}

// The session's achievements go to the first player's user (one-player sessions only), and the
// results screen keeps the song's loop going from its start.
int CompleteSession(lua_State*) {
  SessionSettings& session = Session();
  GameInstance& game = Game();
  if (session.playerCount == 1 && session.achievementMask != 0) {
    AwardAchievements(game, session.achievementMask);
    session.achievementMask = 0;
  }
  game.resultsLoop = 1;
  game.loopTime = 0.0f;
  game.songTime = 0.0f;
  return 0;
}

int SaveResults(lua_State*) {
  if (Game().musicStream == nullptr) return 0;
  SaveSongResults(Game());
  // The results are in the active player's record and the front end saves that next; an exit
  // that comes before the save has started writes it itself.
  MarkActiveProfileSaveDue();
  return 0;
}

int ResetResultCounts(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  Game().winTally = {};
  return 0;
}

int GetPlayerMeterState(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const uint16_t player = U16Arg(state, 1);
  // Only the two session players have meters.
  if (player > 1) return 0;
  const PlayerState& ps = GetPlayerState(Session(), player);
  lua_createtable(state, 0, 0);
  const bool reached = ps.meterFrozen == 0 && !(ps.meter < md::Data().kSongValueThreshold);
  SetTableBool(state, "meter_reached", reached ? 1 : 0);
  SetTableBool(state, "meter_frozen", ps.meterFrozen != 0 ? 1 : 0);
  return 1;
}

int GetLastResult(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  lua_createtable(state, 0, 0);
  SetTableInt(state, "result", Session().winner);
  return 1;
}

int GetChartEventFlag(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  lua_pushboolean(state, Session().options[2] != 0 ? 1 : 0);
  return 1;
}

int GetGroupCount(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  lua_pushnumber(state, static_cast<double>(Catalogue().groups.size()));
  return 1;
}

int ListGroupSongs(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsNumberArg(state, 2)) return 0;
  const uint32_t groupIndex = U32Arg(state, 1);
  const uint32_t first = U32Arg(state, 2);
  // A group past the end has no songs to list.
  const SongGroup* group =
      groupIndex <= INT32_MAX ? Catalogue().GetGroup(static_cast<int32_t>(groupIndex)) : nullptr;
  if (group == nullptr) return 0;
  const int32_t count = group->songCount;
  int32_t listed = count;
  lua_createtable(state, 0, 0);
  for (int32_t i = 0; i < count; ++i) {
    const Song* song = group->GetNthSong(i);
    if (song == nullptr) continue;
    lua_createtable(state, 0, 0);
    for (int32_t level = 0; level < kDifficultyCount; ++level) {
      lua_pushboolean(state, ProgressBit(level, i) ? 1 : 0);
      lua_rawseti(state, -2, level + 1);
    }
    lua_rawseti(state, -2, i + 1);
    if (!StringSlots().Set(first + static_cast<uint32_t>(i), song->baseName)) {
      listed = i;
      break;
    }
  }
  lua_pushnumber(state, static_cast<double>(static_cast<uint32_t>(listed)));
  return 2;
}

int GetSongLevelValues(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsNumberArg(state, 2) || !IsNumberArg(state, 3)) return 0;
  const uint32_t groupIndex = U32Arg(state, 1);
  const uint32_t songIndex = U32Arg(state, 2);
  const SongGroup* group =
      groupIndex <= INT32_MAX ? Catalogue().GetGroup(static_cast<int32_t>(groupIndex)) : nullptr;
  if (group == nullptr) return 0;
  const Song* song =
      songIndex <= INT32_MAX ? group->GetNthSong(static_cast<int32_t>(songIndex)) : nullptr;
  if (song == nullptr) return 0;
  const int32_t level = IntArg(state, 3);
  // The per-level values exist for levels 0..2 only.
  if (level < 0 || level >= kDifficultySlots) return 0;
  const float k = md::Data().kSongValueThreshold;
  if (ProgressBit(level, song->id) || IsTrueArg(state, 4)) {
    lua_pushnumber(state, song->triples[static_cast<size_t>(level)][0]);
    lua_pushnumber(state, song->triples[static_cast<size_t>(level)][1]);
  } else {
    lua_pushnumber(state, k - group->values[0]);
    lua_pushnumber(state, k - group->values[1]);
  }
  lua_pushnumber(state, group->values[0]);
  lua_pushnumber(state, group->values[1]);
  return 4;
}

int GetCurrentSongId(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  const Song* song = CurrentSong();
  if (song == nullptr) {
    lua_pushnumber(state, md::Data().kNoSongValue);
  } else {
    lua_pushnumber(state, static_cast<double>(static_cast<uint32_t>(song->id)));
  }
  return 1;
}

int GetCurrentSongValue(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  const SessionSettings& session = Session();
  lua_pushnumber(state, SongValue(CurrentSong(), session.levelIndex, session.onePlayerVariant,
                                  session.playerCount));
  return 1;
}

int GetSongValue(lua_State* state) {
  if (!IsStringArg(state, 1) || !IsNumberArg(state, 2) || !IsNumberArg(state, 3)) return 0;
  const Song* song = Catalogue().FindByName(lua_tostring(state, 1));
  // The alternate values live in the song's definition record, which the catalogue does not
  // keep; they read as 0.
  const uint16_t value =
      IsTrueArg(state, 4) ? 0 : SongValue(song, IntArg(state, 2), IntArg(state, 3), 1);
  lua_pushnumber(state, value);
  return 1;
}

int PauseMusic(lua_State* state) {
  if (!IsBooleanArg(state, 1)) return 0;
  if (lua_toboolean(state, 1) != 0) {
    Game().PauseMusic(1);
  } else {
    Game().ResumeMusic(0);
  }
  return 0;
}

int PlayGameSound(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  PlaySound(Game(), IntArg(state, 1), false, 0, 0, ActiveSoundVolume());
  return 0;
}

int PlayReservedSound(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  PlayReservedVoiceSound(Game());
  return 0;
}

// Only the one-player sessions of variant 0 and 1 have a state sound.
int PlayStateSound(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  const SessionSettings& session = Session();
  if (session.twoPlayerVariant != -1) return 0;
  if (session.onePlayerVariant != 0 && session.onePlayerVariant != 1) return 0;
  PlayReservedVoiceSoundByState(Game());
  return 0;
}

int PlayNextCycleSound(lua_State*) {
  Game().PlayNextOfFourSounds();
  return 0;
}

// The slot bank exists once the start-up job has made it.
SlotCycler* SlotBank() { return Game().slotCycler.get(); }

int StartSlotSounds(lua_State* state) {
  if (!IsNumberArg(state, 1) || SlotBank() == nullptr) return 0;
  SlotBank()->Start(U16Arg(state, 1));
  return 0;
}

int StopSlotSounds(lua_State* state) {
  if (!HasNoArgs(state) || SlotBank() == nullptr) return 0;
  SlotBank()->Stop();
  return 0;
}

int SelectSoundSlot(lua_State* state) {
  if (!IsNumberArg(state, 1) || SlotBank() == nullptr) return 0;
  SlotBank()->SetCurrentSlot(U16Arg(state, 1));
  return 0;
}

// The content scan runs on the game's one background job. A script waits for CONTENT_SCAN_DONE,
// so every path that does not leave a scan running posts it: a start that is refused, and every
// poll once the job is no longer running.
void PostContentScanDone() {
  Screens().PostMessage(md::Data().kMessageContentScanDone, 0.0f, 0.0f);
}

int StartContentScan(lua_State* state) {
  const bool started = Game().initJob.Start(kContentJobAddress, 0);
  if (!started) PostContentScanDone();
  lua_pushboolean(state, started ? 1 : 0);
  return 1;
}

// True while the scan runs, false once it has ended (the message says the same).
int PollContentScan(lua_State* state) {
  BackgroundJob& job = Game().initJob;
  switch (job.state()) {
    case BackgroundJob::kRunning:
      lua_pushboolean(state, 1);
      return 1;
    case BackgroundJob::kFinished:
      PostContentScanDone();
      job.Poll();
      break;
    default:
      PostContentScanDone();
      break;
  }
  lua_pushboolean(state, 0);
  return 1;
}

int DownloadContent(lua_State*) {
  DownloadContentAction();
  return 0;
}

int ExitToSystem(lua_State*) {
  PersistDisplay();
  loom::kernel::XLaunchNewImage(nullptr, 0);
  return 0;
}

// A spinner's pad number as the unsigned word it is kept in, rounded to single precision: a
// spinner listening to every pad (-1) reads 4294967296.
int GetElementValue(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const auto* spinner = dynamic_cast<const SpinnerElement*>(
      ElementManager().FindElement(static_cast<uint32_t>(IntArg(state, 1))));
  if (spinner == nullptr) return 0;
  lua_pushnumber(state, static_cast<float>(static_cast<uint32_t>(spinner->player)));
  return 1;
}

int ShowAchievements(lua_State* state) {
  if (!IsNumberArg(state, 1)) return 0;
  const uint32_t user = U32Arg(state, 1);
  if (loom::kernel::XUserGetSigninState(user) != loom::kernel::kSignInStateNone) {
    loom::kernel::XShowAchievementsUI(user);
  } else {
    loom::kernel::XShowSigninUI(1, 0);
  }
  return 0;
}

// Only a shown line of a board whose result is ready names a player.
int ShowGamerCard(lua_State* state) {
  if (!IsNumberArg(state, 1) || !IsNumberArg(state, 2) || !IsNumberArg(state, 3)) return 0;
  const auto* board = dynamic_cast<const LeaderboardElement*>(
      ElementManager().FindElement(static_cast<uint32_t>(IntArg(state, 1))));
  if (board == nullptr || board->state != LeaderboardState::kReady) return 0;
  const uint32_t user = U32Arg(state, 2);
  const uint32_t entry = U32Arg(state, 3);
  if (board->pairs.data == nullptr ||
      entry >= static_cast<uint32_t>(std::max(board->pairs.count, 0))) {
    return 0;
  }
  const uint32_t rowIndex = board->pairs.data[entry].value;
  if (rowIndex >= board->rows.size()) return 0;
  loom::kernel::XShowGamerCardUI(user, board->rows[rowIndex].xuid);
  return 0;
}

// Player settings: the record of player 0 or 1; any other player, or no number, does nothing.
PlayerRecord* SettingsPlayer(lua_State* state, int index) {
  if (!IsNumberArg(state, index)) return nullptr;
  const int32_t player = IntArg(state, index);
  if (player != 0 && player != 1) return nullptr;
  return &PlayerRecords()[static_cast<size_t>(player)];
}

int GetPlayerSettings(lua_State* state) {
  PlayerRecord* record = SettingsPlayer(state, 1);
  if (record == nullptr) return 0;
  const int32_t player = IntArg(state, 1);
  const auto& md = md::Data();
  lua_createtable(state, 0, 0);
  // The options page's label row edits this player, and the record holds the mode in use.
  NoteOptionsBindingPlayer(player);
  SetTableInt(state, "label_mode", static_cast<int32_t>(record->save.promptLabelMode));
  SetTableFloat(state, "sound_volume", md.kVolumeDisplayScale * record->save.soundVolume);
  SetTableFloat(state, "music_volume", md.kVolumeDisplayScale * record->save.musicVolume);
  SetTableInt(state, "extra_option", static_cast<int32_t>(record->save.spare));
  return 1;
}

int SetPlayerSettings(lua_State* state) {
  if (!IsTableArg(state, 1)) return 0;
  const int32_t player = IsNumberArg(state, 2) ? IntArg(state, 2) : 0;
  if (player != 0 && player != 1) return 0;
  lua_settop(state, 1);
  const auto& md = md::Data();
  const int32_t labelMode = GetTableInt(state, "label_mode");
  const float soundVolume = GetTableFloat(state, "sound_volume");
  const float musicVolume = GetTableFloat(state, "music_volume");
  const int32_t extraOption = GetTableInt(state, "extra_option");
  ProfileSave& save = PlayerRecords()[static_cast<size_t>(player)].save;
  save.promptLabelMode = static_cast<uint32_t>(labelMode);
  save.soundVolume = md.kVolumeStoreScale * soundVolume;
  save.musicVolume = musicVolume * md.kVolumeStoreScale;
  save.spare = static_cast<uint32_t>(extraOption);
  return 0;
}

int ResetPlayerSettings(lua_State* state) {
  PlayerRecord* record = SettingsPlayer(state, 1);
  if (record == nullptr) return 0;
  const auto& md = md::Data();
  record->save.soundVolume = md.kDefaultVolume;
  record->save.musicVolume = md.kDefaultVolume;
  record->save.promptLabelMode = 1;
  record->save.spare = 0;
  return 0;
}

int ResetPlayerRecord(lua_State* state) {
  PlayerRecord* record = SettingsPlayer(state, 1);
  if (record == nullptr) return 0;
  record->Reset();
  return 0;
}

PlayerRecord& ActiveRecord() {
  return GetPlayerSaveRecord(static_cast<int32_t>(ProfileJobState().activePlayer));
}

int GetInitialHelpScreen(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  lua_pushboolean(state, ActiveRecord().save.initialHelp != 0 ? 1 : 0);
  return 1;
}

int SetInitialHelpScreen(lua_State* state) {
  if (!IsBooleanArg(state, 1)) return 0;
  ActiveRecord().save.initialHelp = lua_toboolean(state, 1) != 0 ? 1 : 0;
  return 0;
}

// Whether the setting the page last confirmed could not be written to the configuration file
// (the port's pages tell the player; the setting holds for the run all the same).
int SettingNotSaved(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  lua_pushboolean(state, OptionsMenu().settingNotSaved ? 1 : 0);
  return 1;
}

int IsNewBestScore(lua_State* state) {
  if (!HasNoArgs(state)) return 0;
  lua_pushboolean(state, ActiveRecord().newBest != 0 ? 1 : 0);
  return 1;
}

constexpr Binding kGameBindings[] = {
    {"StartSession", StartSession},
    {"RestartSong", RestartSongBinding},
    {"ReturnToFrontEnd", ReturnToFrontEndBinding},
    {"ResumePlay", ResumePlay},
    {"CompleteSession", CompleteSession},
    {"SaveResults", SaveResults},
    {"ResetResultCounts", ResetResultCounts},
    {"GetPlayerMeterState", GetPlayerMeterState},
    {"GetLastResult", GetLastResult},
    {"GetChartEventFlag", GetChartEventFlag},
    {"GetGroupCount", GetGroupCount},
    {"ListGroupSongs", ListGroupSongs},
    {"GetSongLevelValues", GetSongLevelValues},
    {"GetCurrentSongId", GetCurrentSongId},
    {"GetCurrentSongValue", GetCurrentSongValue},
    {"GetSongValue", GetSongValue},
    {"PauseMusic", PauseMusic},
    {"PlayGameSound", PlayGameSound},
    {"PlayReservedSound", PlayReservedSound},
    {"PlayStateSound", PlayStateSound},
    {"PlayNextCycleSound", PlayNextCycleSound},
    {"StartSlotSounds", StartSlotSounds},
    {"StopSlotSounds", StopSlotSounds},
    {"SelectSoundSlot", SelectSoundSlot},
    {"StartContentScan", StartContentScan},
    {"PollContentScan", PollContentScan},
    {"DownloadContent", DownloadContent},
    {"ExitToSystem", ExitToSystem},
    {"GetElementValue", GetElementValue},
    {"ShowAchievements", ShowAchievements},
    {"ShowGamerCard", ShowGamerCard},
    {"GetPlayerSettings", GetPlayerSettings},
    {"SetPlayerSettings", SetPlayerSettings},
    {"ResetPlayerSettings", ResetPlayerSettings},
    {"ResetPlayerRecord", ResetPlayerRecord},
    {"GetInitialHelpScreen", GetInitialHelpScreen},
    {"SetInitialHelpScreen", SetInitialHelpScreen},
    {"IsNewBestScore", IsNewBestScore},
    {"SettingNotSaved", SettingNotSaved},
};

}  // namespace

int OpenGameLibrary(lua_State* state) {
  RegisterBindings(state, "Game", kGameBindings);
  lua_getglobal(state, "Game");  // the library table is the one result
  return 1;
}

}  // namespace game
