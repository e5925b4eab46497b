/*
 * Drives a ContentWatcher over a temporary folder with a clock that the test moves by hand, and
 * checks which notifications reach a listener on the same kernel state. Each step changes the
 * folder and then calls After, which drains the listener, so its result holds what that one poll
 * caused. The steps within a test build on each other, because a scan is compared with the one
 * before it.
 */
#include "runtime/content/content_watcher.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/xnotify.h"
#include "tests/support/temp_folder.h"

namespace loom::content {
namespace {

namespace fs = std::filesystem;
using Notices = std::vector<std::pair<uint32_t, uint32_t>>;

class ContentWatcherTest : public ::testing::Test {
 protected:
  ContentWatcherTest()
      : listener_(new kernel::NotifyListener(
            kernel_, kernel::kNotifyAreaSystem | kernel::kNotifyAreaOnline)),
        watcher_(folder_, kernel_, [this] { return now_; }) {}

  void AddItem(const std::string& name) { temp_.WriteFile(folder_ / name / "Songs.ini", "[G]\n"); }

  // Lets `seconds` pass and polls once.
  Notices After(int seconds) {
    now_ += std::chrono::seconds(seconds);
    watcher_.Poll();
    Notices heard;
    uint32_t id = 0, param = 0;
    while (listener_->Take(0, &id, &param)) heard.emplace_back(id, param);
    return heard;
  }

  // Members are constructed in this order: folder_ needs temp_, listener_ needs kernel_, and
  // watcher_ comes last because it is given folder_, kernel_ and a callback that reads now_.
  fwk::test::TempFolder temp_;
  const fs::path folder_ = temp_.path() / "00000002";
  kernel::KernelState kernel_{nullptr};
  kernel::object_ref<kernel::NotifyListener> listener_;
  std::chrono::steady_clock::time_point now_{};
  ContentWatcher watcher_;
};

const Notices kNone;
const Notices kInstalled{{kernel::kNotifyContentInstalled, 0}};
const Notices kStorage{{kernel::kNotifyStorageDevicesChanged, 0}};

TEST_F(ContentWatcherTest, AnnouncesAChangedPackFolderAtTheNextRescanOnly) {
  AddItem("Pack1");
  EXPECT_EQ(After(0), kNone) << "the first scan is what later ones are compared with";

  AddItem("Pack2");
  // The clock stands at 1 s here and at 2 s one line on, so the rescan falls due in between.
  EXPECT_EQ(After(1), kNone) << "within the interval nothing is looked at";
  EXPECT_EQ(After(1), kInstalled);
  EXPECT_EQ(After(2), kNone) << "an unchanged folder says nothing again";

  fs::remove_all(folder_ / "Pack1");
  EXPECT_EQ(After(2), kStorage);

  // A file added at the top of an item changes the item.
  fs::last_write_time(folder_ / "Pack2",
                      fs::last_write_time(folder_ / "Pack2") + std::chrono::hours(1));
  EXPECT_EQ(After(2), kStorage);

  // One removed and one added in the same interval: the new item is what the game must see.
  fs::remove_all(folder_ / "Pack2");
  AddItem("Pack3");
  EXPECT_EQ(After(2), kInstalled);

  fs::remove_all(folder_);
  EXPECT_EQ(After(2), kStorage) << "a folder that went is every item removed";
  EXPECT_EQ(After(2), kNone);
}

TEST_F(ContentWatcherTest, AFileBesideTheItemsIsNoItem) {
  EXPECT_EQ(After(0), kNone);
  // This lies directly in folder_, while AddItem gives each item a subfolder. Two seconds are
  // enough for a rescan, so silence means the file was ignored.
  temp_.WriteFile(folder_ / "Pack1.name", "A pack\n");
  EXPECT_EQ(After(2), kNone);
}

}  // namespace
}  // namespace loom::content
