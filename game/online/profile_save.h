// game/online/profile_save.h: a player's save block in the player's console profile, as the title
// setting 0x63E83FFF: exactly 564 big-endian bytes in ProfileSave's order, converted at this
// boundary. Only the first 564 bytes of a PlayerRecord are stored; best scores and sync flags
// live in memory only and are refilled from the online statistics.
//
// A load answers 0 (loaded), 1 (the profile holds no data: the defaults stay) or 2 (failed: the
// record keeps what it held; logged with the player and the reason); a save answers 0 or 3. A
// loaded block is made safe before the game reads it: volumes above 1.0 become 1.0, a NaN volume
// 1.0 and a negative one 0.0; a grade that is neither 0..8 nor 0xFF becomes 0xFF; a label mode
// above 2 becomes 1.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "game/online/player_record.h"

namespace game {

inline constexpr uint32_t kProfileSaveSettingId = 0x63E83FFFu;

inline constexpr uint32_t kProfileLoaded = 0;
inline constexpr uint32_t kProfileNoData = 1;
inline constexpr uint32_t kProfileLoadFailed = 2;
inline constexpr uint32_t kProfileSaved = 0;
inline constexpr uint32_t kProfileSaveFailed = 3;

// Where the background job finds the job bodies by console address; stand-ins past the module's
// image until the game's own are known.
inline constexpr uint32_t kProfileLoadJobAddress = 0x83000100u;  // stand-in address
inline constexpr uint32_t kProfileSaveJobAddress = 0x83000104u;  // stand-in address
inline constexpr uint32_t kContentJobAddress = 0x83000108u;      // stand-in address

using ProfileSaveBytes = std::array<uint8_t, kProfileSaveSize>;

ProfileSaveBytes EncodeProfileSave(const ProfileSave& save);
ProfileSave DecodeProfileSave(std::span<const uint8_t, kProfileSaveSize> bytes);
// The load's checks of a block read from a profile.
void MakeProfileSaveSafe(ProfileSave& save);

// Set the record's started byte, then load into `loaded` (marked waiting) or store `snapshot`.
uint32_t ReadProfileSave(PlayerRecord& record);
// On the game thread, once the load job has ended: a block the job loaded becomes the live
// `save`. The job never writes `save`, which the game reads every frame.
void TakeLoadedProfile(PlayerRecord& record);
uint32_t WriteProfileSave(PlayerRecord& record);
// Writes the record's progress as it stands now (taken at the call) straight to the profile
// store, on whichever thread calls it: what an exit runs when it comes before the front end's
// own save. True when written; empty when the record has no console user or there is no store.
std::function<bool()> ProfileSaveWriter(const PlayerRecord& record);
// The active player's progress is about to be saved by the front end (a song's results, the
// options page's Save): until the save's job starts, an exit writes it itself (ProfileSaveWriter
// of the record as it stands now).
void MarkActiveProfileSaveDue();

}  // namespace game
