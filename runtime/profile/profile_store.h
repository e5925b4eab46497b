// runtime/profile/profile_store.h: a title's own binary profile settings, one raw file per setting
// (named by the id in eight upper-case hexadecimal digits, no extension) under the user data root:
//   user 0   <title id>\profile\User
//   user 1   <title id>\profile\Player2   (the second local player's folder, shared with the
//                                           port's store for that player)
// The game has two players, so users 2 and 3 have no folder. The store is the behaviour; the
// system calls of xuser_profile.h decode the game's requests and complete its blocks.
//
// Damaged saves are never overwritten silently: before a file is replaced it is moved to
// "<name>.bad" when a read in this run could not serve it or its size differs from the new
// value; when it cannot be moved, nothing is written over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <span>

#include "runtime/profile/profile_settings.h"

namespace loom::filesystem {
class SaveFolder;
}

namespace loom::profile {

class ProfileStore {
 public:
  // `save_folder`, when given, is the user-data folder (it must outlive the store): once it is no
  // longer where the run took it, every write answers kErrorAccessDenied and nothing is made.
  ProfileStore(std::filesystem::path user_data_root, uint32_t title_id,
               const filesystem::SaveFolder* save_folder = nullptr);

  // The folder of a user's files; nothing for a user without one.
  std::optional<std::filesystem::path> UserFolder(uint32_t user_index) const;
  std::optional<std::filesystem::path> SettingPath(uint32_t user_index, uint32_t setting_id) const;

  // Fills `buffer` (at least ReadResultSize(ids) bytes) with a record per id. A title file
  // setting with no file has source 0 and no data. Answers kErrorSuccess; kErrorInvalidData for a
  // file larger than its id allows or one that cannot be read; kErrorInvalidParameter for an id
  // this store does not keep; kErrorAccessDenied for any other failure. Records filled before a
  // failure stay in the buffer.
  uint32_t Read(uint32_t user_index, std::span<const uint32_t> setting_ids,
                std::span<uint8_t> buffer);

  // Writes every record but the null ones. Every record is checked first (binary type, a title
  // file id, a size within the id's maximum): one that fails answers kErrorInvalidParameter and
  // nothing is written. kErrorAccessDenied when the folder cannot be made, a damaged file cannot
  // be moved aside or a file cannot be written; files written before the failure stay.
  uint32_t Write(uint32_t user_index, std::span<const ProfileSetting> settings);

 private:
  uint32_t ReadFileSetting(const std::filesystem::path& path, uint32_t setting_id,
                           std::span<uint8_t> buffer, uint8_t* record, uint32_t& data_offset);
  uint32_t WriteFileSetting(const std::filesystem::path& path, const ProfileSetting& setting);

  const std::filesystem::path title_folder_;
  const filesystem::SaveFolder* const save_folder_;
  std::mutex mutex_;
  std::set<std::filesystem::path> unreadable_;  // files a read in this run could not serve
};

}  // namespace loom::profile
