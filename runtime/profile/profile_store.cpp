/*
 * Keeps each binary setting of a title as a file of its own, in a folder per user, and answers
 * reads in the console's record layout. Read and Write check the user first and then hold one
 * mutex while they touch files. They share the set of paths whose last read failed: a read adds to
 * it, and a write consults it to decide whether the old file must be kept under another name.
 * Construction clears temporary files of interrupted saves.
 */
#include "runtime/profile/profile_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "runtime/filesystem/atomic_file.h"
#include "runtime/filesystem/read_file.h"
#include "runtime/filesystem/save_folder.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/endian.h"
#include "runtime/system/overlapped.h"

namespace loom::profile {
namespace {

using system::kErrorAccessDenied;
using system::kErrorInvalidData;
using system::kErrorInvalidParameter;
using system::kErrorSuccess;

// Errors that mean the path can name no existing file: a missing entry, a file where a folder is
// needed, or a name the system cannot hold. ReadFileSetting reports these as a setting without a
// value, and other lookup errors as access denied.
bool IsNotFound(const std::error_code& error) {
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory ||
         error == std::errc::filename_too_long || error == std::errc::invalid_argument;
}

// A setting's file name: its id in eight upper-case hexadecimal digits.
constexpr size_t kSettingNameLength = 8;

// Matches names such as 63E83FFF.tmp; lower-case digits fail. The size test comes first so that
// the range of eight characters exists.
bool IsSettingTemporaryName(std::string_view name) {
  if (name.size() != kSettingNameLength + 4 || !name.ends_with(".tmp")) return false;
  return std::all_of(name.begin(), name.begin() + kSettingNameLength,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

}  // namespace

ProfileStore::ProfileStore(std::filesystem::path user_data_root, uint32_t title_id,
                           const filesystem::SaveFolder* save_folder)
    : title_folder_(std::move(user_data_root) / fmt::format("{:08X}", title_id)),
      save_folder_(save_folder) {
  // A save that a crash or a kill ended midway leaves a setting's temporary file; the setting
  // itself is whole (old or new), and nothing would write that id again to take the file away.
  for (const uint32_t user_index : {0u, 1u}) {
    // 0 and 1 are the two indexes UserFolder answers, so the dereference holds. A folder that does
    // not exist yet sets the error and the loop is skipped.
    const std::filesystem::path folder = *UserFolder(user_index);
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
      const std::filesystem::path& temporary = it->path();
      const std::string name = temporary.filename().string();
      if (!IsSettingTemporaryName(name)) continue;
      const std::filesystem::path setting = folder / name.substr(0, kSettingNameLength);
      // The name alone is not enough: the file is removed only if it is exactly the temporary path
      // the atomic writer uses for that setting.
      if (filesystem::AtomicWriteTemporaryPath(setting) == temporary &&
          filesystem::RemoveLeftoverTemporaryFile(setting)) {
        LOOM_LOG_WARN("core", "Removed {}, left by a save that did not finish", temporary.string());
      }
    }
  }
}

// Nothing for an index other than 0 or 1; Read and Write turn that into an invalid parameter.
std::optional<std::filesystem::path> ProfileStore::UserFolder(uint32_t user_index) const {
  switch (user_index) {
    case 0:
      return title_folder_ / "profile" / "User";
    case 1:
      return title_folder_ / "profile" / "Player2";
    default:
      return std::nullopt;
  }
}

std::optional<std::filesystem::path> ProfileStore::SettingPath(uint32_t user_index,
                                                               uint32_t setting_id) const {
  std::optional<std::filesystem::path> folder = UserFolder(user_index);
  if (!folder) return std::nullopt;
  return *folder / fmt::format("{:08X}", setting_id);
}

uint32_t ProfileStore::Read(uint32_t user_index, std::span<const uint32_t> setting_ids,
                            std::span<uint8_t> buffer) {
  const uint32_t needed = ReadResultSize(setting_ids);
  if (buffer.size() < needed || !UserFolder(user_index)) return kErrorInvalidParameter;
  std::lock_guard lock(mutex_);
  // Zeroed records already mean source none and no data, so a setting without a file needs nothing
  // more than its user index and id.
  std::memset(buffer.data(), 0, needed);
  const uint32_t count = static_cast<uint32_t>(setting_ids.size());
  memory::WriteBE32(buffer.data(), count);
  memory::WriteBE32(buffer.data() + 4, kReadHeaderSize);
  // Data starts behind all the records, at 8 + 2 * 40 = 88 for two ids. It is packed by actual
  // size, which never exceeds the room ReadResultSize reserved per id.
  uint32_t data_offset = kReadHeaderSize + kSettingRecordSize * count;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = setting_ids[i];
    uint8_t* record = buffer.data() + kReadHeaderSize + kSettingRecordSize * i;
    memory::WriteBE32(record + 8, user_index);
    memory::WriteBE32(record + 16, id);
    // This runtime keeps only the title's own binary settings.
    if (!IsTitleFileSetting(id)) return kErrorInvalidParameter;
    // A failure ends the read at once; the records after it stay zeroed although the header
    // already counts them.
    const uint32_t result =
        ReadFileSetting(*SettingPath(user_index, id), id, buffer, record, data_offset);
    if (result != kErrorSuccess) return result;
  }
  return kErrorSuccess;
}

// Fills the record and advances data_offset past the bytes it copied. The record's source is set
// only once the file has been read whole, so a failed read leaves it at none.
uint32_t ProfileStore::ReadFileSetting(const std::filesystem::path& path, uint32_t setting_id,
                                       std::span<uint8_t> buffer, uint8_t* record,
                                       uint32_t& data_offset) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error && !IsNotFound(error)) {
    LOOM_LOG_ERROR("core", "Profile setting {} cannot be looked at: {}", path.string(),
                   error.message());
    return kErrorAccessDenied;
  }
  if (!std::filesystem::exists(status)) return kErrorSuccess;  // no value: source 0

  std::string bytes;
  bool readable = std::filesystem::is_regular_file(status);
  if (readable) {
    const uintmax_t size = std::filesystem::file_size(path, error);
    // A larger file would overrun the room reserved for this id, so it is refused before its
    // contents are read.
    if (error || size > SettingMaxSize(setting_id)) {
      LOOM_LOG_WARN("core", "Profile setting {} holds {} bytes, more than its {}", path.string(),
                    error ? 0 : size, SettingMaxSize(setting_id));
      // Remembered so that the next write sets this file aside, even when the sizes match.
      unreadable_.insert(path);
      return kErrorInvalidData;
    }
    filesystem::FileContents read = filesystem::ReadRegularFile(path, SettingMaxSize(setting_id));
    readable = read.ok();
    bytes = std::move(read.bytes);
  }
  if (!readable) {
    LOOM_LOG_WARN("core", "Profile setting {} cannot be read", path.string());
    unreadable_.insert(path);
    return kErrorInvalidData;
  }
  unreadable_.erase(path);
  memory::WriteBE32(record + 0, kSourceTitle);
  record[24] = kSettingTypeBinary;
  memory::WriteBE32(record + 32, static_cast<uint32_t>(bytes.size()));
  // An empty file is still a value: its source is title, with size 0 and offset 0, unlike a
  // missing file, whose source stays none.
  if (!bytes.empty()) {
    memory::WriteBE32(record + 36, data_offset);
    std::memcpy(buffer.data() + data_offset, bytes.data(), bytes.size());
    data_offset += static_cast<uint32_t>(bytes.size());
  }
  return kErrorSuccess;
}

uint32_t ProfileStore::Write(uint32_t user_index, std::span<const ProfileSetting> settings) {
  std::optional<std::filesystem::path> folder = UserFolder(user_index);
  if (!folder) return kErrorInvalidParameter;
  // The whole batch is checked before anything is written, so one bad setting refuses them all.
  // Null settings are skipped here and below, which leaves their files as they are.
  for (const ProfileSetting& setting : settings) {
    if (setting.type == kSettingTypeNull) continue;
    if (setting.type != kSettingTypeBinary || !IsTitleFileSetting(setting.setting_id) ||
        setting.data_size > SettingMaxSize(setting.setting_id)) {
      LOOM_LOG_WARN("core",
                    "Profile write refused: setting {:08X} of type {} with {} bytes is not a "
                    "title setting this store keeps",
                    setting.setting_id, setting.type, setting.data_size);
      return kErrorInvalidParameter;
    }
  }
  std::lock_guard lock(mutex_);
  // A folder made by the old path would hold this save alone.
  if (save_folder_ != nullptr && !save_folder_->InPlace()) return kErrorAccessDenied;
  std::error_code error;
  std::filesystem::create_directories(*folder, error);
  if (error) {
    LOOM_LOG_ERROR("core", "Profile folder {} cannot be made: {}", folder->string(),
                   error.message());
    return kErrorAccessDenied;
  }
  for (const ProfileSetting& setting : settings) {
    if (setting.type == kSettingTypeNull) continue;
    // Settings are written one by one in order. When one fails, those before it stay written and
    // those after it are not tried.
    const uint32_t result = WriteFileSetting(*SettingPath(user_index, setting.setting_id), setting);
    if (result != kErrorSuccess) return result;
  }
  return kErrorSuccess;
}

uint32_t ProfileStore::WriteFileSetting(const std::filesystem::path& path,
                                        const ProfileSetting& setting) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) {
    const uintmax_t size = std::filesystem::file_size(path, error);
    const bool damaged = unreadable_.count(path) != 0;
    // The old file survives under another name when it was unreadable or its size differs from the
    // new value's. Replacing 1000 bytes with 1000 keeps no copy; replacing them with 500 does. If
    // it cannot be moved, nothing is written.
    if (damaged || error || size != setting.data_size) {
      std::string problem;
      const std::optional<std::filesystem::path> aside = filesystem::SetAside(path, &problem);
      if (!aside) {
        LOOM_LOG_ERROR("core", "Profile setting {} is not replaced: {}", path.string(), problem);
        return kErrorAccessDenied;
      }
      LOOM_LOG_WARN(
          "core", "Profile setting {} ({}) is kept as {}", path.string(),
          damaged ? "unreadable in this run"
                  : fmt::format("{} bytes, the new value {}", error ? 0 : size, setting.data_size),
          aside->string());
    }
  }
  // A record without data stands for that many zero bytes.
  std::string bytes(setting.data_size, '\0');
  if (setting.data != nullptr && setting.data_size != 0) {
    std::memcpy(bytes.data(), setting.data, setting.data_size);
  }
  std::string problem;
  if (!filesystem::WriteFileAtomically(path, bytes, &problem)) {
    LOOM_LOG_ERROR("core", "Profile setting not written: {}", problem);
    return kErrorAccessDenied;
  }
  // The path now holds a good value, so the next write of the same size may replace it directly.
  unreadable_.erase(path);
  return kErrorSuccess;
}

}  // namespace loom::profile
