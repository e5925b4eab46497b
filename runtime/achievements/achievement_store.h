// runtime/achievements: the file that keeps a title's unlocked achievements,
// `achievements\<title id>.toml` under the user data root:
//
//   # Achievements unlocked in title 4E4D2017. Times are UTC.
//
//   [[achievement]]
//   id = 1
//   unlocked = 2024-05-01T12:34:56Z
//
// one table per unlocked achievement, in the order they were unlocked. The file is ASCII; keys the
// reader does not know are ignored.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace loom::achievements {

struct UnlockedAchievement {
  uint32_t id = 0;
  std::chrono::sys_seconds unlocked_at{};

  friend bool operator==(const UnlockedAchievement&, const UnlockedAchievement&) = default;
};

std::filesystem::path AchievementStorePath(const std::filesystem::path& user_data_root,
                                           uint32_t title_id);

std::string FormatAchievementStore(uint32_t title_id,
                                   std::span<const UnlockedAchievement> unlocked);

enum class StoreRead {
  kMissing,  // no file: nothing unlocked yet
  kRead,
  // Something other than a file stands there, or its text is not TOML or has an entry that is
  // not as written; `problem` says which.
  kDamaged,
  // The file is there but could not be looked at, opened or read (held by another program,
  // permissions); `problem` says which. Nothing is known of its contents.
  kUnreadable,
};

struct StoreContents {
  StoreRead result = StoreRead::kMissing;
  std::vector<UnlockedAchievement> unlocked;  // empty unless kRead
  std::string problem;
};

// Parses the text of a store. An id outside 1 to 0xFFFFFFFF, a missing or malformed time or an
// id listed twice makes the whole store damaged: nothing of it is taken.
StoreContents ParseAchievementStore(std::string_view text);

StoreContents ReadAchievementStore(const std::filesystem::path& file);

// "2024-05-01T12:34:56Z".
std::string FormatUtcTime(std::chrono::sys_seconds time);

}  // namespace loom::achievements
