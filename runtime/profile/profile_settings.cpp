/*
 * Sizes the buffer of a settings read and decodes single records from it, checking every position
 * against the buffer's size.
 */
#include "runtime/profile/profile_settings.h"

#include "runtime/memory/endian.h"

namespace loom::profile {

uint32_t ReadResultSize(std::span<const uint32_t> setting_ids) {
  uint64_t size = kReadHeaderSize + uint64_t{kSettingRecordSize} * setting_ids.size();
  for (const uint32_t id : setting_ids) {
    // The mask drops bit 1, so types 4 and 6 both match. One binary id with a maximum of 1000
    // bytes needs 8 + 40 + 1000 = 1048.
    if ((SettingType(id) & 0xDu) == kSettingTypeText) size += SettingMaxSize(id);
  }
  return static_cast<uint32_t>(size);
}

std::optional<ProfileSetting> ResultRecord(std::span<const uint8_t> buffer, uint32_t index) {
  if (buffer.size() < kReadHeaderSize) return std::nullopt;
  const uint32_t count = memory::ReadBE32(buffer.data());
  const uint64_t first = memory::ReadBE32(buffer.data() + 4);
  // Computed in 64 bits so a large offset or index cannot wrap past the check. With first = 8,
  // record 1 starts at 48 and needs 88 bytes.
  const uint64_t at = first + uint64_t{kSettingRecordSize} * index;
  if (index >= count || at + kSettingRecordSize > buffer.size()) return std::nullopt;
  const uint8_t* record = buffer.data() + at;
  ProfileSetting setting;
  setting.source = memory::ReadBE32(record + 0);
  setting.user_index = memory::ReadBE32(record + 8);
  setting.setting_id = memory::ReadBE32(record + 16);
  setting.type = record[24];
  setting.data_size = memory::ReadBE32(record + 32);
  const uint32_t offset = memory::ReadBE32(record + 36);
  if (offset != 0) {
    if (uint64_t{offset} + setting.data_size > buffer.size()) return std::nullopt;
    setting.data = buffer.data() + offset;
  }
  return setting;
}

}  // namespace loom::profile
