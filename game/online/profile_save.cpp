/*
 * Moves a player's save block between the game's records and the console profile. A load job reads
 * the setting, decodes and checks it, and parks it in `loaded`, from which TakeLoadedProfile moves
 * it to `save` on the game thread. A save job goes the other way: it encodes `snapshot` and writes
 * it. Both jobs wait for their overlapped request on their own thread and leave the outcome in the
 * shared job status. ProfileSaveWriter is a second way out, which writes to the profile store
 * directly from a copy of `save`.
 */
#include "game/online/profile_save.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <thread>

#include "game/online/song_catalogue.h"
#include "game/online/system_library.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"
#include "runtime/profile/profile_store.h"
#include "runtime/system/overlapped.h"
#include "runtime/system/saves_in_flight.h"

namespace game {
namespace {

namespace profile = loom::profile;
namespace lsys = loom::system;

constexpr int32_t kMaxUserIndex = 3;
constexpr uint8_t kNoGrade = 0xFF;
constexpr uint8_t kHighestGrade = 8;
constexpr uint32_t kHighestLabelMode = 2;

// Where each field of the block lies.
constexpr size_t kAt1 = 1;
// Stored offsets follow from the field sizes: 20 + 105 grades = 125, 3 unused bytes bring it to
// 128, 128 + 105 x 4 = 548, and 548 + 4 x 4 = 564. Changing one moves everything after it and
// makes existing saves unreadable.
constexpr size_t kLabelModeAt = 4;
constexpr size_t kSpareAt = 8;
constexpr size_t kSoundVolumeAt = 12;
constexpr size_t kMusicVolumeAt = 16;
constexpr size_t kGradesAt = 20;
constexpr size_t kAt125 = 125;
constexpr size_t kResultsAt = 128;
constexpr size_t kProgressAt = 548;
static_assert(kProgressAt + 4 * 4 == kProfileSaveSize);

// The job thread looks at the completion block this often while it waits.
constexpr std::chrono::milliseconds kPollInterval{1};

// Blocks the calling thread, so it belongs on a job thread and not in the frame. The acquire load
// makes what the completing thread wrote before its release of the status visible here once the
// loop ends.
void WaitForCompletion(const lsys::XOverlapped& block) {
  while (block.status.load(std::memory_order_acquire) == lsys::kErrorIoPending) {
    std::this_thread::sleep_for(kPollInterval);
  }
}

// Logs and returns the failure code together, so each check in ReadProfileSave can leave in one
// statement.
uint32_t LoadFailed(const PlayerRecord& record, std::string_view reason) {
  LOOM_LOG_WARN("game", "Profile load for player {} (user {}) failed: {}", record.playerNumber,
                record.userIndex, reason);
  return kProfileLoadFailed;
}

// The profile setting that holds the block `bytes` (which must outlive it) for `user`.
profile::ProfileSetting SaveBlockSetting(uint32_t user, const ProfileSaveBytes& bytes) {
  return {profile::kSourceTitle,
          user,
          kProfileSaveSettingId,
          profile::kSettingTypeBinary,
          static_cast<uint32_t>(bytes.size()),
          bytes.data()};
}

// NaN needs its own test because it compares false with everything: without it, a NaN would pass
// both range checks and reach the mixer. For example, 1.5 gives 1.0 and -0.2 gives 0.0.
float SafeVolume(float volume) {
  if (std::isnan(volume) || volume > 1.0f) return 1.0f;
  return volume < 0.0f ? 0.0f : volume;
}

}  // namespace

// Goes field by field because words and floats are stored big-endian whatever the host's order;
// single bytes need no conversion. The offsets must match those in DecodeProfileSave, which
// reverses this.
ProfileSaveBytes EncodeProfileSave(const ProfileSave& save) {
  ProfileSaveBytes bytes{};
  uint8_t* out = bytes.data();
  out[0] = save.initialHelp;
  std::copy(save.at1.begin(), save.at1.end(), out + kAt1);
  loom::memory::WriteBE32(out + kLabelModeAt, save.promptLabelMode);
  loom::memory::WriteBE32(out + kSpareAt, save.spare);
  loom::memory::WriteBEFloat(out + kSoundVolumeAt, save.soundVolume);
  loom::memory::WriteBEFloat(out + kMusicVolumeAt, save.musicVolume);
  std::copy(save.bestGrade.begin(), save.bestGrade.end(), out + kGradesAt);
  std::copy(save.at125.begin(), save.at125.end(), out + kAt125);
  for (size_t k = 0; k < save.bestResult.size(); ++k) {
    // Each slot takes 4 bytes: slot 2 goes to 128 + 8 = 136, and the last, slot 104, to 544,
    // ending right before the progress words.
    loom::memory::WriteBEFloat(out + kResultsAt + 4 * k, save.bestResult[k]);
  }
  for (size_t k = 0; k < save.progressBits.size(); ++k) {
    loom::memory::WriteBE32(out + kProgressAt + 4 * k, save.progressBits[k]);
  }
  return bytes;
}

// Only converts and accepts any bit pattern, so a block from a profile must still go through
// MakeProfileSaveSafe. The fixed-extent span makes the caller settle the length first.
ProfileSave DecodeProfileSave(std::span<const uint8_t, kProfileSaveSize> bytes) {
  const uint8_t* in = bytes.data();
  ProfileSave save;
  save.initialHelp = in[0];
  std::copy_n(in + kAt1, save.at1.size(), save.at1.begin());
  save.promptLabelMode = loom::memory::ReadBE32(in + kLabelModeAt);
  save.spare = loom::memory::ReadBE32(in + kSpareAt);
  save.soundVolume = loom::memory::ReadBEFloat(in + kSoundVolumeAt);
  save.musicVolume = loom::memory::ReadBEFloat(in + kMusicVolumeAt);
  std::copy_n(in + kGradesAt, save.bestGrade.size(), save.bestGrade.begin());
  std::copy_n(in + kAt125, save.at125.size(), save.at125.begin());
  for (size_t k = 0; k < save.bestResult.size(); ++k) {
    save.bestResult[k] = loom::memory::ReadBEFloat(in + kResultsAt + 4 * k);
  }
  for (size_t k = 0; k < save.progressBits.size(); ++k) {
    save.progressBits[k] = loom::memory::ReadBE32(in + kProgressAt + 4 * k);
  }
  return save;
}

void MakeProfileSaveSafe(ProfileSave& save) {
  save.soundVolume = SafeVolume(save.soundVolume);
  save.musicVolume = SafeVolume(save.musicVolume);
  for (uint8_t& grade : save.bestGrade) {
    // 0xFF lies above the highest grade, so it is excepted by name. A stored 9 becomes 0xFF, while
    // 8 and 0xFF stay.
    if (grade > kHighestGrade && grade != kNoGrade) grade = kNoGrade;
  }
  if (save.promptLabelMode > kHighestLabelMode) save.promptLabelMode = 1;
}

// Runs on the job thread in two steps: ask for the size, then read into a buffer of that size.
// `loaded` and its flag change only on full success, so after any other answer TakeLoadedProfile
// has nothing new to hand over.
uint32_t ReadProfileSave(PlayerRecord& record) {
  // Set before the first check, so that a load that fails at once is still noticed by the frame
  // tick and its result posted.
  record.status->loadStarted = 1;
  if (record.userIndex < 0 || record.userIndex > kMaxUserIndex) {
    return LoadFailed(record, "the record has no console user");
  }
  uint32_t id = kProfileSaveSettingId;
  // The size depends on the ids alone, so the query names user 0 whatever the record's user.
  uint32_t size = 0;
  // With no buffer, "insufficient buffer" is the answer that counts as success here, since it
  // comes with the needed size. Anything else, or a size of 0, leaves nothing to allocate.
  if (XUserReadProfileSettings(0, 0, 0, nullptr, 1, &id, &size, nullptr, nullptr) !=
          lsys::kErrorInsufficientBuffer ||
      size == 0) {
    return LoadFailed(record, "the profile did not say how large the setting is");
  }
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]);
  if (buffer == nullptr) return LoadFailed(record, "no memory for the setting");
  lsys::XOverlapped block;
  const uint32_t user = static_cast<uint32_t>(record.userIndex);
  if (XUserReadProfileSettings(0, user, 0, nullptr, 1, &id, &size, buffer.get(), &block) !=
      lsys::kErrorIoPending) {
    return LoadFailed(record, "the read was not started");
  }
  WaitForCompletion(block);
  // Pending only meant the read had started; whether it worked is known from the block once the
  // wait is over.
  if (const uint32_t error = lsys::XGetOverlappedExtendedError(&block); error != 0) {
    return LoadFailed(record, fmt::format("the read answered {}", error));
  }
  const std::optional<profile::ProfileSetting> setting =
      profile::ResultRecord({buffer.get(), size}, 0);
  if (!setting) return LoadFailed(record, "the read's result holds no record");
  // An empty setting is the normal case for a player who has never saved, so it is told apart from
  // a failure and not logged as one.
  if (setting->data_size == 0 || setting->data == nullptr) return kProfileNoData;
  // Must come before the decode, which reads all 564 bytes at fixed offsets and would run past the
  // end of a shorter block.
  if (setting->data_size != kProfileSaveSize) {
    return LoadFailed(record, fmt::format("the stored block has {} bytes, not {}",
                                          setting->data_size, kProfileSaveSize));
  }
  ProfileSave loaded = DecodeProfileSave(
      std::span<const uint8_t, kProfileSaveSize>(setting->data, kProfileSaveSize));
  MakeProfileSaveSafe(loaded);
  // The flag follows the copy, so it never announces a block that is not there yet. Only this job
  // writes either while it runs.
  record.loaded = loaded;
  record.loadedWaiting = true;
  return kProfileLoaded;
}

// Clearing the flag makes a second call do nothing; otherwise it would overwrite progress made
// since the load.
void TakeLoadedProfile(PlayerRecord& record) {
  if (!record.loadedWaiting) return;
  record.save = record.loaded;
  record.loadedWaiting = false;
}

// Sends `snapshot`, not `save`, so the game may go on changing its live copy during the write. The
// caller must have filled the snapshot before starting the job.
uint32_t WriteProfileSave(PlayerRecord& record) {
  record.status->saveStarted = 1;
  if (record.userIndex < 0 || record.userIndex > kMaxUserIndex) return kProfileSaveFailed;
  const ProfileSaveBytes bytes = EncodeProfileSave(record.snapshot);
  const uint32_t user = static_cast<uint32_t>(record.userIndex);
  // The setting points into `bytes`, and the request uses both. They are locals, so the function
  // must not return before WaitForCompletion has.
  const profile::ProfileSetting setting = SaveBlockSetting(user, bytes);
  lsys::XOverlapped block;
  if (XUserWriteProfileSettings(user, 1, &setting, &block) != lsys::kErrorIoPending) {
    return kProfileSaveFailed;
  }
  WaitForCompletion(block);
  return lsys::XGetOverlappedExtendedError(&block) == 0 ? kProfileSaved : kProfileSaveFailed;
}

std::function<bool()> ProfileSaveWriter(const PlayerRecord& record) {
  loom::kernel::KernelState* kernel = loom::kernel::KernelState::current();
  profile::ProfileStore* store = kernel != nullptr ? kernel->services().profile_store : nullptr;
  if (store == nullptr || record.userIndex < 0 || record.userIndex > kMaxUserIndex) return {};
  const uint32_t user = static_cast<uint32_t>(record.userIndex);
  const uint32_t player = record.playerNumber;
  // The closure holds its own encoded bytes and plain values, not the record, so later changes to
  // the record do not affect it. The store is held by raw pointer and must still exist when the
  // closure runs.
  return [store, user, player, bytes = EncodeProfileSave(record.save)] {
    // Built inside the closure so that it points at the closure's own bytes; one made outside
    // would point at storage that does not move along when the function object is copied.
    const profile::ProfileSetting setting = SaveBlockSetting(user, bytes);
    const bool written = store->Write(user, std::span(&setting, 1)) == lsys::kErrorSuccess;
    LOOM_LOG_INFO("game", "Profile of player {} (user {}) {}", player, user,
                  written ? "saved" : "not saved: the write failed");
    return written;
  };
}

void MarkActiveProfileSaveDue() {
  // The mask keeps the index within the two records.
  lsys::MarkSaveDue(ProfileSaveWriter(PlayerRecords()[ProfileJobState().activePlayer & 1]));
}

uint32_t ProfileSave::LoadJob(uint32_t playerIndex) {
  PlayerRecord& record = GetPlayerSaveRecord(static_cast<int32_t>(playerIndex));
  const uint32_t result = ReadProfileSave(record);
  // Stored after the read has returned, so `loaded` is already filled when the result appears.
  record.status->result = static_cast<int32_t>(result);
  // The player's record of what became of their progress.
  LOOM_LOG_INFO("game", "Profile of player {} (user {}) {}", record.playerNumber, record.userIndex,
                result == kProfileLoaded   ? "loaded"
                : result == kProfileNoData ? "not loaded: nothing is saved yet"
                                           : "not loaded: the load failed");
  return 1;
}

uint32_t ProfileSave::SaveJob(uint32_t playerIndex) {
  // An exit of the process waits, for a moment, until this has returned.
  const lsys::SaveInFlightScope inFlight;
  PlayerRecord& record = GetPlayerSaveRecord(static_cast<int32_t>(playerIndex));
  const uint32_t result = WriteProfileSave(record);
  record.status->result = static_cast<int32_t>(result);
  LOOM_LOG_INFO("game", "Profile of player {} (user {}) {}", record.playerNumber, record.userIndex,
                result == kProfileSaved ? "saved"
                                        : "not saved: the write failed, and the progress since "
                                          "the last save is not kept");
  return 1;
}

// `groupIndex` is a position in the catalogue's ordered group list, not a group id.
uint64_t Player::SumGroupScores(const PlayerRecord& record, int32_t groupIndex, int32_t difficulty,
                                int32_t variantWord) {
  const SongGroup* group = Catalogue().GetGroup(groupIndex);
  if (group == nullptr || difficulty < 0 || difficulty >= kDifficultyCount) return 0;
  const int32_t variant = variantWord == 1 ? 1 : 0;
  uint64_t sum = 0;
  for (int32_t n = 0; n < group->songCount; ++n) {
    const Song* song = group->GetNthSong(n);
    // The id indexes the score table, so a song outside its range is skipped and adds nothing.
    if (song == nullptr || song->id < 0 || song->id > kMaxSongId) continue;
    // Variant 1 uses the second bank of 35 rows: song 4 is row 4 for variant 0 and row 39 for
    // variant 1.
    sum += record.bestScores[static_cast<size_t>(kSongIdCount * variant + song->id)]
                            [static_cast<size_t>(difficulty)];
  }
  return sum;
}

}  // namespace game
