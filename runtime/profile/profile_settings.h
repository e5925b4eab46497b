// runtime/profile: the console's per-user profile settings as the game reads and writes them, and
// the store that keeps a title's own binary settings as one file per setting under the user data
// root.
//
// profile_settings.h: setting ids, the native setting record the game hands to a write, and the
// console layout of a read's result buffer (big-endian):
//   header, 8 bytes:   +0 number of records, +4 offset of the first record (8)
//   record, 40 bytes:  +0 source (0 none, 1 default, 2 title), +8 user index, +16 setting id,
//                      +24 data type (6 binary, 0xFF null), +32 data size, +36 data offset
//   data blocks follow the records. Offsets count from the buffer's first byte (the buffer is the
//   caller's host memory, so the console's addresses become offsets); 0 means no data.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace loom::profile {

inline constexpr uint32_t kSettingTypeText = 4;
inline constexpr uint32_t kSettingTypeBinary = 6;
inline constexpr uint8_t kSettingTypeNull = 0xFF;

inline constexpr uint32_t kSourceNone = 0;
inline constexpr uint32_t kSourceDefault = 1;
inline constexpr uint32_t kSourceTitle = 2;

inline constexpr uint32_t kReadHeaderSize = 8;
inline constexpr uint32_t kSettingRecordSize = 40;
inline constexpr uint32_t kMaxSettingsPerCall = 32;

constexpr uint32_t SettingType(uint32_t id) { return id >> 28; }
// The largest value a text or binary setting holds, in bytes.
constexpr uint32_t SettingMaxSize(uint32_t id) { return (id >> 16) & 0xFFFu; }
// A title's own binary setting: binary type, with bits 8 to 13 all set. The store keeps these.
constexpr bool IsTitleFileSetting(uint32_t id) { return (id & 0xF0003F00u) == 0x60003F00u; }
// Bits 8 to 13 all set: the title-specific range, whatever the type.
constexpr bool InTitleRange(uint32_t id) { return (id & 0x00003F00u) == 0x00003F00u; }

// The result buffer a read of these ids needs: the header, a record per id, and room for the
// largest value of every text or binary id. It depends on the ids alone.
uint32_t ReadResultSize(std::span<const uint32_t> setting_ids);

// One setting record, as the game builds it for a write and as a read's record decodes.
struct ProfileSetting {
  uint32_t source = kSourceNone;
  uint32_t user_index = 0;
  uint32_t setting_id = 0;
  uint8_t type = 0;
  uint32_t data_size = 0;
  const uint8_t* data = nullptr;  // data_size bytes, or null
};

// Record `index` of a read's result buffer, its data pointing into the buffer. Nothing when the
// buffer does not hold that record, or its data lies outside the buffer.
std::optional<ProfileSetting> ResultRecord(std::span<const uint8_t> buffer, uint32_t index);

}  // namespace loom::profile
