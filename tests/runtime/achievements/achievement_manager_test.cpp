/*
 * Checks how the achievement manager unlocks achievements, notifies callbacks and keeps the
 * unlocks in a TOML file under the user data folder. The fixture gives a test its own temporary
 * folder, and a stepping clock makes the unlock times predictable, so the file's text can be
 * compared exactly. Many cases write through one manager and then read the result back from disk,
 * because what memory holds proves nothing about the file. Damaged, unreadable and blocked stores
 * are then put in the way, and the last cases call the store's parser and reader directly.
 */
#include "runtime/achievements/achievement_manager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "runtime/logging/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/set_aside_names.h"
#include "tests/support/temp_folder.h"

namespace loom::achievements {
namespace {

using fwk::test::ReadWholeFile;
using fwk::test::TempFolder;
using namespace std::chrono_literals;

// In hexadecimal this is also the store's file name, 4E4D2017.toml, which several tests spell out
// as text; change them together.
constexpr uint32_t kTitleId = 0x4E4D2017;

// 2024-05-01T12:34:56Z, one second later for every unlock.
AchievementManager::Clock SteppingClock() {
  // The time sits behind a shared pointer, so copies of the clock go on advancing one common time
  // instead of each starting over.
  auto next = std::make_shared<std::chrono::sys_seconds>(
      std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + 12h + 34min + 56s);
  // The post-increment hands out the time before the step: the first unlock gets 12:34:56, the
  // second 12:34:57.
  return [next] { return (*next)++; };
}

class AchievementManagerTest : public ::testing::Test {
 protected:
  // Spelled out by hand instead of asking AchievementStorePath, so a change of the store's place
  // or name makes the tests fail.
  std::filesystem::path StorePath() const {
    return folder_.path() / "achievements" / "4E4D2017.toml";
  }

  TempFolder folder_;
};

// One notification as a test heard it. The callback number is the test's own label, 1 or 2, and
// not the id that the registration returned.
struct Heard {
  uint64_t callback;
  uint32_t user;
  uint32_t id;
};

bool operator==(const Heard& a, const Heard& b) {
  return a.callback == b.callback && a.user == b.user && a.id == b.id;
}

// GoogleTest finds this by its name and prints the fields when a comparison fails, where it would
// otherwise show raw bytes.
void PrintTo(const Heard& h, std::ostream* out) {
  *out << "{callback " << h.callback << ", user " << h.user << ", id " << h.id << "}";
}

TEST_F(AchievementManagerTest, CallbacksHearEachNewUnlockUntilUnregistered) {
  AchievementManager manager(folder_.path(), kTitleId, SteppingClock());
  std::vector<Heard> heard;
  const uint64_t first = manager.RegisterNotificationCallback([&](const AchievementEvent& e) {
    heard.push_back({1, e.user_index, e.achievement_id});
  });
  const uint64_t second = manager.RegisterNotificationCallback([&](const AchievementEvent& e) {
    heard.push_back({2, e.user_index, e.achievement_id});
  });
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, 0u);
  EXPECT_NE(first, second);
  // A null callback is turned away with 0, which is why the real ids above must differ from 0.
  EXPECT_EQ(manager.RegisterNotificationCallback(nullptr), 0u);

  // The game's mask 0x801: ids 1 and 13; 1 again in the same request is no new unlock.
  const uint32_t award[] = {1, 13, 1};
  EXPECT_EQ(manager.WriteAchievements(2, award), status::kSuccess);
  // Notifications go id by id, and for each id through the callbacks in the order they registered.
  // The repeated 1 adds no third pair.
  const std::vector<Heard> expected = {{1, 2, 1}, {2, 2, 1}, {1, 2, 13}, {2, 2, 13}};
  EXPECT_EQ(heard, expected);

  heard.clear();
  // The unlocks belong to the title and not to one user: user 2 earned these ids, so user 0 asking
  // for them again notifies nobody.
  EXPECT_EQ(manager.WriteAchievements(0, award), status::kSuccess);  // nothing new
  EXPECT_TRUE(heard.empty());

  EXPECT_TRUE(manager.UnregisterCallback(first));
  // An id counts once: taking it back a second time is refused like 0 and like an id that was
  // never given out.
  EXPECT_FALSE(manager.UnregisterCallback(first));
  EXPECT_FALSE(manager.UnregisterCallback(0));
  EXPECT_FALSE(manager.UnregisterCallback(999));
  const uint32_t more[] = {0, 7};  // id 0 is no achievement
  EXPECT_EQ(manager.WriteAchievements(1, more), status::kSuccess);
  // Only the second callback is left, and it hears 7 alone. The 0 is passed over without failing
  // the request or the id beside it.
  EXPECT_EQ(heard, (std::vector<Heard>{{2, 1, 7}}));
  EXPECT_FALSE(manager.IsUnlocked(0));

  // A new registration never reuses an id.
  const uint64_t third = manager.RegisterNotificationCallback([](const AchievementEvent&) {});
  EXPECT_NE(third, first);
  EXPECT_NE(third, second);
}

TEST_F(AchievementManagerTest, ACallbackMayUnregisterItselfOrAnotherMidNotification) {
  AchievementManager manager(folder_.path(), kTitleId, SteppingClock());
  std::vector<Heard> heard;
  // Both ids are declared ahead and captured by reference, since the callbacks need values that
  // exist only after their registrations return.
  uint64_t self = 0;
  uint64_t victim = 0;
  self = manager.RegisterNotificationCallback([&](const AchievementEvent& e) {
    heard.push_back({1, e.user_index, e.achievement_id});
    manager.UnregisterCallback(self);
    // The victim is registered later, so its turn for this same event is still to come. The
    // manager must look again before each call instead of working through a list taken beforehand.
    manager.UnregisterCallback(victim);
  });
  victim = manager.RegisterNotificationCallback([&](const AchievementEvent& e) {
    heard.push_back({2, e.user_index, e.achievement_id});
  });
  const uint32_t award[] = {3, 4};
  manager.WriteAchievements(0, award);
  // One entry is all: the victim misses even id 3, and by id 4 nobody is registered.
  EXPECT_EQ(heard, (std::vector<Heard>{{1, 0, 3}}));
}

TEST_F(AchievementManagerTest, TheStoreRoundTripsThroughItsFile) {
  {
    // The inner scope ends this manager before the next one starts, so the second can know the
    // unlocks only from the file.
    AchievementManager manager(folder_.path(), kTitleId, SteppingClock());
    EXPECT_EQ(manager.store_path(), StorePath());
    const uint32_t award[] = {11, 1, 13};
    ASSERT_EQ(manager.WriteAchievements(0, award), status::kSuccess);
  }
  // The entries stand in the order of unlocking, 11, 1, 13, and not by id; the clock's one-second
  // steps show the same order in the times.
  EXPECT_EQ(ReadWholeFile(StorePath()),
            "# Achievements unlocked in title 4E4D2017. Times are UTC.\n"
            "\n[[achievement]]\nid = 11\nunlocked = 2024-05-01T12:34:56Z\n"
            "\n[[achievement]]\nid = 1\nunlocked = 2024-05-01T12:34:57Z\n"
            "\n[[achievement]]\nid = 13\nunlocked = 2024-05-01T12:34:58Z\n");
  // The store is written under a temporary name and then renamed, so a finished save leaves no
  // such file.
  EXPECT_FALSE(std::filesystem::exists(StorePath().string() + ".tmp"));

  AchievementManager again(folder_.path(), kTitleId, SteppingClock());
  const std::vector<UnlockedAchievement> unlocked = again.Unlocked();
  ASSERT_EQ(unlocked.size(), 3u);
  EXPECT_EQ(unlocked[0].id, 11u);
  // The new manager's clock starts at this same second, so the id and the time of the last entries
  // matter as much: they show the order survived the file.
  EXPECT_EQ(FormatUtcTime(unlocked[0].unlocked_at), "2024-05-01T12:34:56Z");
  EXPECT_EQ(unlocked[2].id, 13u);
  EXPECT_TRUE(again.IsUnlocked(1));
  EXPECT_FALSE(again.IsUnlocked(12));

  // Already unlocked in an earlier run: kept with its first time, not notified again.
  int notified = 0;
  again.RegisterNotificationCallback([&](const AchievementEvent&) { ++notified; });
  const uint32_t award[] = {13, 2};
  ASSERT_EQ(again.WriteAchievements(0, award), status::kSuccess);
  // Of 13 and 2 only 2 is new, which gives one notification, and the store grows from three
  // entries to four.
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(AchievementManager(folder_.path(), kTitleId).Unlocked().size(), 4u);
}

TEST_F(AchievementManagerTest, AStoreThatCannotBeReplacedKeepsItsOldContentAndTheUnlock) {
  AchievementManager manager(folder_.path(), kTitleId, SteppingClock());
  const uint32_t first[] = {1};
  ASSERT_EQ(manager.WriteAchievements(0, first), status::kSuccess);
  // Taken after a successful save, so the later comparison shows that the failed save left these
  // bytes alone.
  const std::string before = ReadWholeFile(StorePath());

  // The temporary file's name is taken by a folder: the write fails before the rename.
  std::filesystem::create_directories(StorePath().string() + ".tmp/blocked");
  int notified = 0;
  manager.RegisterNotificationCallback([&](const AchievementEvent&) { ++notified; });
  const uint32_t second[] = {2};
  EXPECT_TRUE(Failed(manager.WriteAchievements(0, second)));
  EXPECT_EQ(notified, 1);  // the player earned it all the same
  // The failed status speaks of the file only; the unlock stays in memory, and that is what the
  // next request writes.
  EXPECT_TRUE(manager.IsUnlocked(2));
  EXPECT_EQ(ReadWholeFile(StorePath()), before);

  // Once the way is clear, the next request writes what the store missed, even with nothing new.
  std::filesystem::remove_all(StorePath().string() + ".tmp");
  // Id 2 is already unlocked here, so the write happens because the store is behind and not
  // because of the award.
  EXPECT_EQ(manager.WriteAchievements(0, second), status::kSuccess);
  EXPECT_EQ(AchievementManager(folder_.path(), kTitleId).Unlocked().size(), 2u);
}

TEST_F(AchievementManagerTest, ADamagedStoreIsKeptAsideAtTheFirstUnlockAndNeverLost) {
  // The quoted time is a TOML string and not a date-time, so the file parses as TOML but its entry
  // is refused.
  const std::string damaged = "[[achievement]]\nid = 1\nunlocked = \"yesterday\"\n";
  folder_.WriteFile("achievements/4E4D2017.toml", damaged);
  auto capture = std::make_shared<fwk::test::CaptureSink>();
  // The store is read in the manager's constructor, so the sink has to be in place before it and
  // can go right after.
  logging::AddSink(capture);
  AchievementManager manager(folder_.path(), kTitleId, SteppingClock());
  logging::RemoveSink(capture);

  bool reported = false;
  for (const fwk::test::CapturedLine& line : capture->Lines()) {
    reported |=
        line.level == spdlog::level::err &&
        line.text.find("is damaged (achievement 1 has no unlock time)") != std::string::npos;
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(manager.Unlocked().empty());
  EXPECT_EQ(ReadWholeFile(StorePath()), damaged);  // starting up changes nothing on disk

  const uint32_t award[] = {5};
  ASSERT_EQ(manager.WriteAchievements(0, award), status::kSuccess);
  // The damaged file is moved aside at the first write, and the new store then starts with id 5
  // alone.
  EXPECT_EQ(ReadWholeFile(StorePath().string() + ".bad"), damaged);
  EXPECT_EQ(AchievementManager(folder_.path(), kTitleId).Unlocked().size(), 1u);

  // Later writes of the same run leave the kept copy alone.
  const uint32_t more[] = {6};
  ASSERT_EQ(manager.WriteAchievements(0, more), status::kSuccess);
  EXPECT_EQ(ReadWholeFile(StorePath().string() + ".bad"), damaged);
}

// A store damaged again in a later run is kept beside the first copy, never over it.
TEST_F(AchievementManagerTest, EachDamagedStoreIsKeptUnderANameOfItsOwn) {
  const uint32_t award[] = {5};
  for (const char* damaged : {"not = [toml", "[[achievement]]\nid = 1\n"}) {
    // From the second turn on this replaces the good store that the turn before wrote, while the
    // .bad file beside it stays.
    folder_.WriteFile("achievements/4E4D2017.toml", damaged);
    fwk::test::CategoryCapture log("achievements", spdlog::level::warn);
    AchievementManager manager(folder_.path(), kTitleId, SteppingClock());
    ASSERT_EQ(manager.WriteAchievements(0, award), status::kSuccess);
    bool named = false;
    for (const std::string& text : log.Texts()) {
      named |= text.find("kept as " + StorePath().string() + ".bad") != std::string::npos;
    }
    EXPECT_TRUE(named);
  }
  // The first copy keeps the plain .bad name and the second gets .bad2, so neither overwrites the
  // other.
  EXPECT_EQ(ReadWholeFile(StorePath().string() + ".bad"), "not = [toml");
  EXPECT_EQ(ReadWholeFile(StorePath().string() + ".bad2"), "[[achievement]]\nid = 1\n");
}

// A save ended midway left the store's temporary file: the next start removes it.
TEST_F(AchievementManagerTest, ALeftoverTemporaryFileIsRemovedAtTheStart) {
  folder_.WriteFile("achievements/4E4D2017.toml.tmp", "[[achieve");
  AchievementManager manager(folder_.path(), kTitleId, SteppingClock());
  // No unlock was written, so the constructor alone did the removal.
  EXPECT_FALSE(std::filesystem::exists(StorePath().string() + ".tmp"));
}

TEST_F(AchievementManagerTest, ADamagedStoreThatCannotBeMovedAsideIsNotOverwritten) {
  const std::string damaged = "not = [toml";
  folder_.WriteFile("achievements/4E4D2017.toml", damaged);
  // With the names for a kept copy taken, the damaged file has nowhere to go, and the write must
  // fail rather than replace it.
  fwk::test::TakeEverySetAsideName(StorePath());
  AchievementManager manager(folder_.path(), kTitleId, SteppingClock());
  const uint32_t award[] = {5};
  EXPECT_TRUE(Failed(manager.WriteAchievements(0, award)));
  EXPECT_TRUE(manager.IsUnlocked(5));
  EXPECT_EQ(ReadWholeFile(StorePath()), damaged);
}

// Puts a link to itself where the store is: looking at it fails, as it does for a store that
// another program holds or that the player may not read. False where links cannot be made.
bool MakeStoreUnreadable(const std::filesystem::path& store) {
  std::error_code error;
  std::filesystem::create_directories(store.parent_path(), error);
  // The target is the bare file name, which resolves in the link's own folder and so leads back to
  // the link. Following it never ends, and the system reports an error instead of a missing file.
  std::filesystem::create_symlink(store.filename(), store, error);
  return !error;
}

// Keeps the order of the list, so comparisons with it check the order as well as the ids.
std::vector<uint32_t> IdsOf(const std::vector<UnlockedAchievement>& unlocked) {
  std::vector<uint32_t> ids;
  for (const UnlockedAchievement& a : unlocked) {
    ids.push_back(a.id);
  }
  return ids;
}

TEST_F(AchievementManagerTest, AStoreThatCannotBeReadIsNeverWrittenOver) {
  folder_.WriteFile("achievements/4E4D2017.toml",
                    "[[achievement]]\nid = 1\nunlocked = 2024-01-01T00:00:00Z\n");
  // The readable store is moved out of the way because the link needs its name.
  const std::filesystem::path held = folder_.path() / "held.toml";
  std::filesystem::rename(StorePath(), held);
  if (!MakeStoreUnreadable(StorePath())) {
    GTEST_SKIP() << "no symbolic links here";
  }
  auto capture = std::make_shared<fwk::test::CaptureSink>();
  logging::AddSink(capture);
  AchievementManager manager(folder_.path(), kTitleId, SteppingClock());
  int notified = 0;
  manager.RegisterNotificationCallback([&](const AchievementEvent&) { ++notified; });
  const uint32_t first[] = {2};
  const uint32_t second[] = {3};
  EXPECT_TRUE(Failed(manager.WriteAchievements(0, first)));
  EXPECT_TRUE(Failed(manager.WriteAchievements(0, second)));
  logging::RemoveSink(capture);

  EXPECT_EQ(notified, 2);  // earned all the same, and kept for the next attempt
  EXPECT_EQ(IdsOf(manager.Unlocked()), (std::vector<uint32_t>{2, 3}));
  // This looks at the link itself without following it; a save that renamed a new file over the
  // store would have replaced the link.
  EXPECT_TRUE(std::filesystem::is_symlink(StorePath()));
  EXPECT_FALSE(std::filesystem::exists(StorePath().string() + ".bad"));
  EXPECT_EQ(ReadWholeFile(held), "[[achievement]]\nid = 1\nunlocked = 2024-01-01T00:00:00Z\n");
  int errors = 0;
  for (const fwk::test::CapturedLine& line : capture->Lines()) {
    // Being unreadable is kept apart from being damaged: a store reported as damaged would be
    // moved aside, and here it must stay.
    EXPECT_EQ(line.text.find("damaged"), std::string::npos) << line.text;
    if (line.level == spdlog::level::err) {
      ++errors;
      EXPECT_NE(line.text.find("still cannot be read"), std::string::npos) << line.text;
    }
  }
  EXPECT_EQ(errors, 1);  // once, not at every request
}

TEST_F(AchievementManagerTest, AStoreThatCouldNotBeReadIsTakenAsItIsAtTheNextWrite) {
  const std::string damaged = "not = [toml";
  const struct {
    const char* what;
    std::optional<std::string> now;  // the store's text once it can be read; none: it is gone
    std::vector<uint32_t> ids;
    // The time id 3 must end up with. This run unlocks it at 12:34:56, so only the merged case,
    // whose store has an earlier time, differs.
    const char* time_of_3;
    bool kept_as_bad;
  } cases[] = {
      {"earlier unlocks are merged, each listed once with its first time",
       "[[achievement]]\nid = 1\nunlocked = 2024-01-01T00:00:00Z\n"
       "[[achievement]]\nid = 3\nunlocked = 2024-01-02T00:00:00Z\n",
       {1, 3, 5},
       "2024-01-02T00:00:00Z",
       false},
      {"gone meanwhile", std::nullopt, {3, 5}, "2024-05-01T12:34:56Z", false},
      {"damaged after all", damaged, {3, 5}, "2024-05-01T12:34:56Z", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case works in a folder of its own, named after it, so no link or .bad file carries
    // over.
    const std::filesystem::path root = folder_.path() / c.what;
    const std::filesystem::path store = AchievementStorePath(root, kTitleId);
    if (!MakeStoreUnreadable(store)) {
      GTEST_SKIP() << "no symbolic links here";
    }
    AchievementManager manager(root, kTitleId, SteppingClock());
    const uint32_t award[] = {3, 5};
    EXPECT_TRUE(Failed(manager.WriteAchievements(0, award)));

    // Removes the link and not a target, which frees the name for the text of the case.
    std::filesystem::remove(store);
    if (c.now) {
      folder_.WriteFile(std::filesystem::relative(store, folder_.path()), *c.now);
    }
    // Nothing new: the request writes what the store is missing.
    ASSERT_EQ(manager.WriteAchievements(0, {}), status::kSuccess);
    const StoreContents stored = ReadAchievementStore(store);
    ASSERT_EQ(stored.result, StoreRead::kRead) << stored.problem;
    // In the merged case the store's 1 and 3 meet this run's 3 and 5 and give 1, 3, 5, the stored
    // ones first.
    EXPECT_EQ(IdsOf(stored.unlocked), c.ids);
    // The merge has to reach memory too, or the manager would go on without the id 1 it found in
    // the file.
    EXPECT_EQ(manager.Unlocked(), stored.unlocked);
    for (const UnlockedAchievement& a : stored.unlocked) {
      if (a.id == 3) {
        EXPECT_EQ(FormatUtcTime(a.unlocked_at), c.time_of_3);
      }
    }
    const std::filesystem::path aside = store.string() + ".bad";
    EXPECT_EQ(std::filesystem::exists(aside), c.kept_as_bad);
    if (c.kept_as_bad) {
      EXPECT_EQ(ReadWholeFile(aside), damaged);
    }
  }
}

TEST_F(AchievementManagerTest, WithoutAUserDataFolderNothingIsStored) {
  AchievementManager manager("", kTitleId, SteppingClock());
  EXPECT_TRUE(manager.store_path().empty());
  const uint32_t award[] = {1};
  EXPECT_EQ(manager.WriteAchievements(0, award), status::kSuccess);
  EXPECT_TRUE(manager.IsUnlocked(1));
  // An empty root joined with the store's relative path would land in the working directory, so
  // that is where this looks.
  EXPECT_FALSE(std::filesystem::exists("achievements"));
}

// A text with what parsing it must give. For a damaged text the ids are empty, since nothing is
// taken from it.
struct ParseCase {
  const char* what;
  const char* text;
  bool damaged;
  std::vector<uint32_t> ids;
};

TEST(AchievementStoreTest, ReadsWhatItWritesAndRefusesAnythingElseWhole) {
  // The two large ids lie either side of the 32-bit limit: 4294967295 is the last that fits, and
  // 4294967296 must be refused instead of wrapping to 0.
  const ParseCase cases[] = {
      {"empty file", "", false, {}},
      {"comment only", "# nothing yet\n", false, {}},
      {"unknown keys are ignored",
       "version = 3\n[[achievement]]\nid = 2\nunlocked = 2024-01-01T00:00:00Z\nnote = 'x'\n",
       false,
       {2}},
      {"largest id",
       "[[achievement]]\nid = 4294967295\nunlocked = 2024-01-01T00:00:00Z\n",
       false,
       {4294967295u}},
      {"not TOML", "[[achievement]\n", true, {}},
      {"a byte outside ASCII", "# caf\xc3\xa9\n", true, {}},
      {"not a list", "achievement = 5\n", true, {}},
      {"a list of numbers", "achievement = [1, 2]\n", true, {}},
      {"no id", "[[achievement]]\nunlocked = 2024-01-01T00:00:00Z\n", true, {}},
      {"id 0", "[[achievement]]\nid = 0\nunlocked = 2024-01-01T00:00:00Z\n", true, {}},
      {"id above 32 bits",
       "[[achievement]]\nid = 4294967296\nunlocked = 2024-01-01T00:00:00Z\n",
       true,
       {}},
      {"negative id", "[[achievement]]\nid = -1\nunlocked = 2024-01-01T00:00:00Z\n", true, {}},
      {"id as text", "[[achievement]]\nid = '1'\nunlocked = 2024-01-01T00:00:00Z\n", true, {}},
      {"no time", "[[achievement]]\nid = 1\n", true, {}},
      {"a date without a time", "[[achievement]]\nid = 1\nunlocked = 2024-01-01\n", true, {}},
      {"listed twice",
       "[[achievement]]\nid = 1\nunlocked = 2024-01-01T00:00:00Z\n"
       "[[achievement]]\nid = 1\nunlocked = 2024-01-02T00:00:00Z\n",
       true,
       {}},
      // One bad entry among good ones: nothing is taken, so a later write cannot drop it quietly.
      {"one bad entry of two",
       "[[achievement]]\nid = 1\nunlocked = 2024-01-01T00:00:00Z\n[[achievement]]\nid = 0\n",
       true,
       {}},
  };
  for (const ParseCase& c : cases) {
    const StoreContents contents = ParseAchievementStore(c.text);
    EXPECT_EQ(contents.result, c.damaged ? StoreRead::kDamaged : StoreRead::kRead) << c.what;
    // The problem text is there exactly when the store is damaged, so callers can show it without
    // a further check.
    EXPECT_EQ(contents.problem.empty(), !c.damaged) << c.what;
    std::vector<uint32_t> ids;
    for (const UnlockedAchievement& a : contents.unlocked) {
      ids.push_back(a.id);
    }
    EXPECT_EQ(ids, c.ids) << c.what;
  }
}

TEST(AchievementStoreTest, TimesAreReadAsTheInstantTheyName) {
  // Offsets can move the date too: 00:30 at +01:00 is 23:30 UTC the day before, and 23:00 at
  // -02:00 on 31 December is 01:00 in the next year.
  const struct {
    const char* written;
    const char* utc;
  } cases[] = {
      {"2024-05-01T12:34:56Z", "2024-05-01T12:34:56Z"},
      {"2024-05-01T00:30:00+01:00", "2024-04-30T23:30:00Z"},
      {"2024-12-31T23:00:00-02:00", "2025-01-01T01:00:00Z"},
      {"2024-02-29T10:00:00", "2024-02-29T10:00:00Z"},  // no offset: taken as UTC
  };
  for (const auto& c : cases) {
    const StoreContents contents = ParseAchievementStore(
        std::string("[[achievement]]\nid = 1\nunlocked = ") + c.written + "\n");
    ASSERT_EQ(contents.result, StoreRead::kRead) << c.written << ": " << contents.problem;
    ASSERT_EQ(contents.unlocked.size(), 1u);
    EXPECT_EQ(FormatUtcTime(contents.unlocked[0].unlocked_at), c.utc) << c.written;
  }
}

TEST(AchievementStoreTest, WhatMayStandInPlaceOfTheStore) {
  TempFolder folder;
  EXPECT_EQ(ReadAchievementStore(folder.path() / "none.toml").result, StoreRead::kMissing);
  std::filesystem::create_directories(folder.path() / "folder.toml");
  // A folder under the store's name is something known to be wrong, so it counts as damage and not
  // as a missing store.
  EXPECT_EQ(ReadAchievementStore(folder.path() / "folder.toml").result, StoreRead::kDamaged);
  // Looking at it fails: nothing is known of it, which is not damage.
  if (MakeStoreUnreadable(folder.path() / "loop.toml")) {
    const StoreContents contents = ReadAchievementStore(folder.path() / "loop.toml");
    EXPECT_EQ(contents.result, StoreRead::kUnreadable);
    // The wording is checked as well, since the problem text is what tells this failure from the
    // others.
    EXPECT_NE(contents.problem.find("cannot be looked at"), std::string::npos) << contents.problem;
  }
  EXPECT_EQ(AchievementStorePath("/root", kTitleId),
            std::filesystem::path("/root/achievements/4E4D2017.toml"));
}

}  // namespace
}  // namespace loom::achievements
