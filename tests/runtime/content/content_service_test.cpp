#include "runtime/content/content_service.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "runtime/filesystem/device_table.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/kernel/system_api.h"
#include "runtime/system/service_worker.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace loom::content {
namespace {

namespace fs = std::filesystem;
using system::kErrorSuccess;

class ContentServiceTest : public ::testing::Test {
 protected:
  ContentServiceTest() {
    kernel_.set_services({.content = &service_});
    kernel_.MakeCurrent();
  }
  ~ContentServiceTest() override { kernel_.set_services({}); }

  fs::path AddItem(const std::string& name, const std::string* display = nullptr) {
    const fs::path folder = service_.TypeFolder(kContentTypeMarketplace);
    temp_.WriteFile(folder / name / "Songs.ini", "[Group]\n");
    if (display != nullptr) temp_.WriteFile(folder / (name + ".name"), *display);
    return folder / name;
  }

  std::vector<ContentData> Enumerate(uint32_t count, uint32_t* answer = nullptr) {
    kernel::object_ref<ContentEnumerator> handle;
    uint32_t size = 0;
    EXPECT_EQ(XContentCreateEnumerator(254, 0, kContentTypeMarketplace, 0, count, &size, &handle),
              kErrorSuccess);
    EXPECT_EQ(size, 308u * count);
    std::vector<ContentData> items(count);
    uint32_t returned = 0;
    const uint32_t result = XEnumerate(handle.get(), items.data(), size, &returned, nullptr);
    if (answer != nullptr) *answer = result;
    items.resize(returned);
    // Every later call finds nothing more.
    EXPECT_EQ(XEnumerate(handle.get(), items.data(), size, &returned, nullptr),
              system::kErrorNoMoreFiles);
    kernel::CloseHandle(handle);
    return items;
  }

  fwk::test::TempFolder temp_;
  filesystem::DeviceTable devices_;
  ContentService service_{temp_.path(), 0x4E4D2017u, devices_};
  kernel::KernelState kernel_;
};

TEST_F(ContentServiceTest, NoItemsAnswersNoMoreFiles) {
  uint32_t answer = 0;
  EXPECT_TRUE(Enumerate(15, &answer).empty());
  EXPECT_EQ(answer, system::kErrorNoMoreFiles);
  EXPECT_EQ(service_.TypeFolder(2), temp_.path() / "0000000000000000" / "4E4D2017" / "00000002");
}

TEST_F(ContentServiceTest, ItemsComeInByteOrderOfTheirNamesUpToTheCountAsked) {
  fwk::test::CategoryCapture core("core", spdlog::level::warn);
  const std::string display = "Harbour Nights \xE2\x80\x93 vol. 1\r\nsecond line";
  AddItem("beta");
  AddItem("Alpha", &display);
  AddItem("alpha");
  AddItem(std::string(41, 'n'));
  AddItem(std::string(42, 'l'));  // too long for the record: skipped
  AddItem("caf\xC3\xA9");         // not ASCII: skipped
  temp_.WriteFile(service_.TypeFolder(2) / "loose_file", "not an item");

  uint32_t answer = 0;
  const std::vector<ContentData> items = Enumerate(15, &answer);
  EXPECT_EQ(answer, kErrorSuccess);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(ContentFileName(items[0]), "Alpha");
  EXPECT_EQ(ContentFileName(items[1]), "alpha");
  EXPECT_EQ(ContentFileName(items[2]), "beta");
  EXPECT_EQ(ContentFileName(items[3]), std::string(41, 'n'));
  EXPECT_EQ(std::u16string(items[0].displayName.data()), u"Harbour Nights \u2013 vol. 1");
  EXPECT_EQ(std::u16string(items[2].displayName.data()), u"beta");
  EXPECT_EQ(items[0].deviceId, kContentDeviceId);
  EXPECT_EQ(items[0].contentType, kContentTypeMarketplace);
  EXPECT_EQ(core.Lines().size(), 2u);

  EXPECT_EQ(Enumerate(2).size(), 2u);
  DeviceData device;
  EXPECT_EQ(XContentGetDeviceData(kContentDeviceId, &device), kErrorSuccess);
  EXPECT_EQ(device.deviceType, kContentDeviceType);
  EXPECT_EQ(XContentGetDeviceData(2, &device), system::kErrorInvalidParameter);
}

// One listing takes one batch: the items after it are named in a warning. Names from outside (a
// folder's, one the title hands in) are logged with their control characters escaped, so none
// breaks a line of the log or forges one.
TEST_F(ContentServiceTest, WhatAListingLeavesOutIsNamedAndNoNameForgesALogLine) {
  fwk::test::CategoryCapture core("core", spdlog::level::warn);
  for (int k = 0; k < 17; ++k) AddItem(fmt::format("Item{:02}", k));
  AddItem("x\n[00:00:00.000] [core] [error] forged\r\x1B[2J");
  const std::vector<ContentData> items = Enumerate(15);
  ASSERT_EQ(items.size(), 15u);
  EXPECT_EQ(ContentFileName(items[14]), "Item14");
  ContentData handed = items[0];
  constexpr std::string_view kHandedName = "Item00\nforged";
  std::copy(kHandedName.begin(), kHandedName.end(), handed.fileName.begin());
  EXPECT_EQ(service_.Open("pack", handed), system::kErrorInvalidParameter);

  const std::vector<std::string> lines = core.Texts();
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  for (const std::string& line : lines) {
    EXPECT_EQ(std::count_if(line.begin(), line.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
              0)
        << line;
  }
  EXPECT_NE(lines[0].find("x\\x0A[00:00:00.000] [core] [error] forged\\x0D\\x1B[2J"),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("gives 15 of 17 items (at most 15 at a time); left out: \"Item15\", "
                          "\"Item16\""),
            std::string::npos)
      << lines[1];
  EXPECT_NE(lines[2].find("\"Item00\\x0Aforged\""), std::string::npos) << lines[2];
}

// The peak resident size of this process in KiB, from /proc/self/status; -1 when unknown.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Only the first line of a display-name file is used: one of 256 MiB (sparse on disk) with a
// short first line must not be read whole on the way to it.
TEST_F(ContentServiceTest, AHugeDisplayNameFileIsReadOnlyAsFarAsTheNameNeeds) {
  const std::string display = "Vast pack\r\n";
  const fs::path item = AddItem("Vast", &display);
  fs::resize_file(item.parent_path() / "Vast.name", uint64_t{256} << 20);
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";  // the peak resident size starts again from the current one
    if (!reset.flush() || PeakResidentKib() < 0) GTEST_SKIP() << "no resettable peak size here";
  }
  const long before = PeakResidentKib();
  const std::vector<ContentData> items = Enumerate(15);
  const long grown = PeakResidentKib() - before;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(std::u16string(items[0].displayName.data()), u"Vast pack");
  EXPECT_LT(grown, 32L << 10) << "KiB more at the peak";
}

TEST_F(ContentServiceTest, AnOpenedItemIsReachableUnderItsRootUntilClosed) {
  const fs::path folder = AddItem("GlimmersetA");
  const std::vector<ContentData> items = Enumerate(1);
  ASSERT_EQ(items.size(), 1u);

  EXPECT_EQ(
      XContentCreate(254, "songpack", &items[0], kContentOpenExisting, nullptr, nullptr, nullptr),
      kErrorSuccess);
  fs::path host;
  EXPECT_EQ(devices_.Resolve("songpack:\\Songs.ini", host), status::kSuccess);
  EXPECT_EQ(host, folder / "Songs.ini");
  // A root in use cannot be taken again; an item that is not installed cannot be opened.
  EXPECT_EQ(
      XContentCreate(254, "songpack", &items[0], kContentOpenExisting, nullptr, nullptr, nullptr),
      system::kErrorAccessDenied);
  ContentData unknown = items[0];
  unknown.fileName = {'g', 'o', 'n', 'e'};
  EXPECT_EQ(XContentCreate(254, "pack9", &unknown, kContentOpenExisting, nullptr, nullptr, nullptr),
            system::kErrorInvalidParameter);
  // A name from the record never leads out of the content folder.
  ContentData escaping = items[0];
  escaping.fileName = {'.', '.'};
  EXPECT_EQ(
      XContentCreate(254, "pack8", &escaping, kContentOpenExisting, nullptr, nullptr, nullptr),
      system::kErrorInvalidParameter);

  EXPECT_EQ(XContentClose("songpack", nullptr), kErrorSuccess);
  EXPECT_NE(devices_.Resolve("songpack:\\Songs.ini", host), status::kSuccess);
  EXPECT_EQ(XContentClose("songpack", nullptr), system::kErrorInvalidParameter);
  // The name is free again.
  EXPECT_EQ(
      XContentCreate(254, "songpack", &items[0], kContentOpenExisting, nullptr, nullptr, nullptr),
      kErrorSuccess);
}

// An item folder or a name file that is a link leading out of the user data is refused, item and
// all, with a warning naming it, as the item's own files leading out are; links that stay inside
// the user data are followed. An item swapped for such a link after the listing is not opened.
TEST_F(ContentServiceTest, ItemsAndNamesLeadingOutOfTheUserDataAreRefused) {
  fwk::test::CategoryCapture core("core", spdlog::level::warn);
  // Beside the user data, not in it.
  const fs::path outside = temp_.path().string() + "-outside";
  fs::remove_all(outside);
  temp_.WriteFile(outside / "pack" / "Songs.ini", "[Group]\n");
  temp_.WriteFile(outside / "secret.txt", "first line of a file outside\n");
  temp_.WriteFile(temp_.path() / "stash" / "pack" / "Songs.ini", "[Group]\n");
  temp_.WriteFile(temp_.path() / "stash" / "name.txt", "Stashed name\n");
  const fs::path type = service_.TypeFolder(kContentTypeMarketplace);
  AddItem("Named");
  fs::create_directory_symlink(outside / "pack", type / "Away");
  fs::create_symlink(outside / "secret.txt", type / "Named.name");
  fs::create_directory_symlink(temp_.path() / "stash" / "pack", type / "Stashed");
  fs::create_symlink(temp_.path() / "stash" / "name.txt", type / "Stashed.name");

  const std::vector<ContentData> items = Enumerate(15);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(ContentFileName(items[0]), "Stashed");
  EXPECT_EQ(std::u16string(items[0].displayName.data()), u"Stashed name");
  const std::vector<std::string> lines = core.Texts();
  const auto warned = [&lines](const std::string& item, const fs::path& link) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find("Content item \"" + item + "\" is refused: " + link.string()) !=
                 std::string::npos &&
             line.find("C0000022") != std::string::npos;
    });
  };
  EXPECT_TRUE(warned("Away", type / "Away")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(warned("Named", type / "Named.name")) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);

  ContentData swapped = items[0];
  fs::remove(type / "Stashed");
  fs::create_directory_symlink(outside / "pack", type / "Stashed");
  EXPECT_EQ(
      XContentCreate(254, "songpack", &swapped, kContentOpenExisting, nullptr, nullptr, nullptr),
      system::kErrorAccessDenied);
  fs::path host;
  EXPECT_NE(devices_.Resolve("songpack:\\Songs.ini", host), status::kSuccess);
  fs::remove_all(outside);
}

}  // namespace
}  // namespace loom::content

namespace loom::content {
namespace {

// The device selector completes through the worker: device 1 on a root that takes files, 0
// (no device chosen) on one that cannot, such as a root that is a file.
TEST(DeviceSelectorTest, CompletesThroughTheBlockWithTheDeviceWhenTheRootIsWritable) {
  fwk::test::TempFolder temp;
  temp.WriteFile("not-a-folder", "x");
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable);
    filesystem::DeviceTable devices;
    ContentService service(writable ? temp.path() / "user" : temp.path() / "not-a-folder",
                           0x4E4D2017u, devices);
    system::ServiceWorker worker;
    kernel::KernelState kernel;
    kernel.set_services({.service_worker = &worker, .content = &service});
    kernel.MakeCurrent();
    uint32_t device = 77;
    system::XOverlapped block;
    EXPECT_EQ(XShowDeviceSelectorUI(0, 1, 256, 0x400600, &device, &block), system::kErrorIoPending);
    uint32_t result = 0;
    EXPECT_EQ(system::XGetOverlappedResult(&block, &result, true), kErrorSuccess);
    EXPECT_EQ(device, writable ? kContentDeviceId : 0u);
    kernel.set_services({});
  }
  EXPECT_FALSE(fs::exists(temp.path() / "user" / ".device-probe")) << "the probe is removed";
}

}  // namespace
}  // namespace loom::content
