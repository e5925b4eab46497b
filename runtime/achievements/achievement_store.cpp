/*
 * Converts between the list of unlocked achievements and its TOML text. ReadAchievementStore
 * fetches the file and sorts the failures, and ParseAchievementStore checks the text and takes all
 * of it or nothing. The difference between damaged and unreadable matters to the caller: the first
 * says the contents are known to be wrong, the second that they may still be good. Parsing accepts
 * what FormatAchievementStore writes, including a store with no entries.
 */
#include "runtime/achievements/achievement_store.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>
#include <set>
#include <system_error>

#include "runtime/filesystem/read_file.h"

namespace loom::achievements {

namespace {

constexpr std::string_view kStoreFolder = "achievements";
// Far above what a store of every achievement of a title comes to (a line or two each); a larger
// file is none the game wrote, and reading it whole would hold the start for as long as it takes.
constexpr uint64_t kMaxStoreBytes = 4u << 20;

// The fraction of a second is dropped, and a time without an offset counts as UTC.
std::chrono::sys_seconds TomlToUtc(const toml::date_time& when) {
  using namespace std::chrono;
  const year_month_day day{year{when.date.year}, month{when.date.month},
                           std::chrono::day{when.date.day}};
  const sys_seconds local =
      sys_days(day) + hours(when.time.hour) + minutes(when.time.minute) + seconds(when.time.second);
  // The offset is how far local time is ahead of UTC: 12:34:56+02:00 carries 120 minutes and
  // becomes 10:34:56.
  return local - minutes(when.offset ? when.offset->minutes : 0);
}

StoreContents FailedStoreRead(StoreRead result, std::string problem) {
  StoreContents contents;
  contents.result = result;
  contents.problem = std::move(problem);
  return contents;
}

StoreContents DamagedStore(std::string problem) {
  return FailedStoreRead(StoreRead::kDamaged, std::move(problem));
}

StoreContents UnreadableStore(std::string problem) {
  return FailedStoreRead(StoreRead::kUnreadable, std::move(problem));
}

}  // namespace

std::filesystem::path AchievementStorePath(const std::filesystem::path& user_data_root,
                                           uint32_t title_id) {
  // Eight digits with leading zeros, so 0x1F gives 0000001F.toml.
  return user_data_root / kStoreFolder / fmt::format("{:08X}.toml", title_id);
}

std::string FormatUtcTime(std::chrono::sys_seconds time) {
  using namespace std::chrono;
  // Rounds down also before 1970, which keeps the time of day from being negative.
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(time - day);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::string FormatAchievementStore(uint32_t title_id,
                                   std::span<const UnlockedAchievement> unlocked) {
  // The heading is a TOML comment, so the parser passes over it.
  std::string text =
      fmt::format("# Achievements unlocked in title {:08X}. Times are UTC.\n", title_id);
  for (const UnlockedAchievement& achievement : unlocked) {
    fmt::format_to(std::back_inserter(text), "\n[[achievement]]\nid = {}\nunlocked = {}\n",
                   achievement.id, FormatUtcTime(achievement.unlocked_at));
  }
  return text;
}

StoreContents ParseAchievementStore(std::string_view text) {
  // The store is written in ASCII; other bytes mean damage, and the packaged TOML parser is not
  // safe with all of them outside strings.
  const auto non_ascii = std::find_if(text.begin(), text.end(),
                                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (non_ascii != text.end()) {
    return DamagedStore(
        fmt::format("a byte outside ASCII at offset {}", std::distance(text.begin(), non_ascii)));
  }
  toml::table document;
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& failure) {
    return DamagedStore(fmt::format("{} (line {}, column {})", failure.description(),
                                    failure.source().begin.line, failure.source().begin.column));
  }
  StoreContents contents;
  contents.result = StoreRead::kRead;
  // A file with only the heading comment has no such key and reads as no unlocks.
  const toml::node* list = document.get("achievement");
  if (list == nullptr) {
    return contents;
  }
  // A single [achievement] table, without the double brackets, is refused here.
  const toml::array* entries = list->as_array();
  if (entries == nullptr) {
    return DamagedStore("\"achievement\" is not a list of tables");
  }
  std::set<uint32_t> seen;
  for (size_t i = 0; i < entries->size(); ++i) {
    const toml::table* entry = (*entries)[i].as_table();
    if (entry == nullptr) {
      return DamagedStore(fmt::format("achievement entry {} is not a table", i + 1));
    }
    // Read with 64 bits so that the range check sees the number as written; 4294967297 cut to 32
    // bits would pass as 1.
    const std::optional<int64_t> id = (*entry)["id"].value<int64_t>();
    if (!id || *id < 1 || *id > 0xFFFFFFFF) {
      return DamagedStore(
          fmt::format("achievement entry {} has no id from 1 to 4294967295", i + 1));
    }
    const toml::date_time* when = nullptr;
    if (const toml::node* node = entry->get("unlocked")) {
      // A quoted time or a date alone is another TOML type and leaves `when` null.
      if (const auto* value = node->as_date_time()) {
        when = &value->get();
      }
    }
    if (when == nullptr) {
      return DamagedStore(fmt::format("achievement {} has no unlock time", *id));
    }
    if (!seen.insert(static_cast<uint32_t>(*id)).second) {
      return DamagedStore(fmt::format("achievement {} is listed twice", *id));
    }
    contents.unlocked.push_back({static_cast<uint32_t>(*id), TomlToUtc(*when)});
  }
  return contents;
}

StoreContents ReadAchievementStore(const std::filesystem::path& file) {
  const filesystem::FileContents read = filesystem::ReadRegularFile(file, kMaxStoreBytes);
  // These cases are asked for before ok() so that each gets its own result.
  if (read.missing) {
    return {};
  }
  if (read.not_a_file) {
    return DamagedStore("is not a file");
  }
  if (read.too_large) {
    return DamagedStore(read.why);
  }
  // What is left is a file whose contents are unknown, so it must not be called damaged: the
  // manager would move it aside.
  if (!read.ok()) {
    return UnreadableStore(read.why);
  }
  return ParseAchievementStore(read.bytes);
}

}  // namespace loom::achievements
