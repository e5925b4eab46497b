// The stores of the user data against a user-data folder renamed, removed or replaced while the
// game runs: none of them writes by the old path, so nothing is made there beside the saves, and
// the log says so once.
#include "runtime/filesystem/save_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/achievements/achievement_manager.h"
#include "runtime/content/content_service.h"
#include "runtime/filesystem/device_table.h"
#include "runtime/online/stats_store.h"
#include "runtime/profile/profile_store.h"
#include "runtime/system/overlapped.h"
#include "tests/runtime/online/online_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace loom {
namespace {

constexpr uint32_t kTitle = 0x4E4D2017u;
constexpr uint32_t kProfileSetting = 0x63E83FFFu;
constexpr uint32_t kBoard = 249;

// The run's stores over one user-data folder, as the runtime makes them.
struct Stores {
  explicit Stores(const std::filesystem::path& root)
      : folder(root),
        profile(root, kTitle, &folder),
        content(root, kTitle, devices, &folder),
        achievements(root, kTitle, {}, &folder),
        statistics(online::StatsStorePath(root, kTitle), root, &folder) {}

  filesystem::SaveFolder folder;
  filesystem::DeviceTable devices;
  profile::ProfileStore profile;
  content::ContentService content;
  achievements::AchievementManager achievements;
  online::StatsStore statistics;
};

bool SaveProfile(Stores& stores) {
  const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  profile::ProfileSetting setting;
  setting.setting_id = kProfileSetting;
  setting.type = profile::kSettingTypeBinary;
  setting.data_size = sizeof(bytes);
  setting.data = bytes;
  return stores.profile.Write(0, {&setting, 1}) == system::kErrorSuccess;
}

bool WriteResult(Stores& stores, int64_t rating) {
  online::ViewWrite view{kBoard,
                         {online::testing::Int64Property(online::kRatingPropertyId, rating)}};
  return stores.statistics.Write(1, "player", std::span(&view, 1));
}

struct Writer {
  const char* name;
  std::function<bool(Stores&)> save;
};

const std::vector<Writer>& Writers() {
  static const std::vector<Writer> writers = {
      {"the storage device", [](Stores& s) { return s.content.DeviceWritable(); }},
      {"the profile", SaveProfile},
      {"the achievements",
       [](Stores& s) {
         const uint32_t id = 1 + static_cast<uint32_t>(s.achievements.Unlocked().size());
         return Succeeded(s.achievements.WriteAchievements(0, std::span(&id, 1)));
       }},
      {"the statistics", [](Stores& s) { return WriteResult(s, 500); }},
  };
  return writers;
}

struct Change {
  const char* name;
  std::function<void(const std::filesystem::path& root)> make;
};

// Each writer saves while the folder is in place; after the folder was renamed, removed or
// replaced by a folder of the same name, every one refuses, and nothing stands by the old path but
// what was put there. The folder back in its place takes saves again.
TEST(SaveFolderTest, NoStoreSavesOnceTheUserDataFolderIsNoLongerTheOneTaken) {
  const Change changes[] = {
      {"renamed",
       [](const std::filesystem::path& root) {
         std::filesystem::rename(root, root.string() + ".moved");
       }},
      {"removed", [](const std::filesystem::path& root) { std::filesystem::remove_all(root); }},
      {"replaced",
       [](const std::filesystem::path& root) {
         std::filesystem::rename(root, root.string() + ".moved");
         std::filesystem::create_directories(root);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    fwk::test::TempFolder temp;
    const std::filesystem::path root = temp.path() / "userdata";
    std::filesystem::create_directories(root);
    Stores stores(root);
    for (const Writer& writer : Writers()) EXPECT_TRUE(writer.save(stores)) << writer.name;
    change.make(root);
    const bool replaced = std::filesystem::exists(root);
    fwk::test::CategoryCapture log("core", spdlog::level::warn);
    for (const Writer& writer : Writers()) EXPECT_FALSE(writer.save(stores)) << writer.name;
    for (const Writer& writer : Writers()) EXPECT_FALSE(writer.save(stores)) << writer.name;
    const std::vector<std::string> lines = log.Texts();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                              return line.find("user data folder") != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_EQ(std::filesystem::exists(root), replaced) << "the folder made again";
    if (replaced) {
      EXPECT_TRUE(std::filesystem::is_empty(root)) << "saves by the old path";
    }
    // The boards stay readable, with what they held.
    EXPECT_EQ(stores.statistics.Total(kBoard), 1u);
    if (std::filesystem::exists(root.string() + ".moved")) {
      std::filesystem::remove_all(root);
      std::filesystem::rename(root.string() + ".moved", root);
      EXPECT_TRUE(stores.folder.InPlace());
      EXPECT_TRUE(WriteResult(stores, 900));
    }
  }
}

}  // namespace
}  // namespace loom
