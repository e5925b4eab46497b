/*
 * Checks how a DeviceTable turns console paths such as game:\default.xex into host paths, and
 * which status it gives for the paths and mounts it refuses. The fixture builds a small folder
 * tree on disk and hands out its roots, and each test makes a table from those roots and compares
 * the resolved paths with the tree. GoogleTest constructs the fixture anew for every test, so
 * files, links and mounts added by one test are not seen by the next.
 */
#include "runtime/filesystem/device_table.h"

#include <gtest/gtest.h>

#include "tests/support/temp_folder.h"

namespace loom::filesystem {
namespace {

using fwk::test::TempFolder;

// A game data folder as a disc image leaves it (mixed-case names), and a user data folder.
class DeviceTableTest : public ::testing::Test {
 protected:
  // secret.txt lies directly above game, so a path that climbs one level too far would reach a
  // file that really exists. A refusal therefore cannot be mistaken for a file that is merely
  // absent.
  DeviceTableTest() {
    folder_.WriteFile("game/default.xex", "module");
    folder_.WriteFile("game/Data/Tuning.ini", "[Tuning]");
    folder_.WriteFile("game/UI/Text/English.txt", "text");
    folder_.WriteFile("secret.txt", "outside every root");
    std::filesystem::create_directories(folder_.path() / "user");
    std::filesystem::create_directories(folder_.path() / "cache");
  }

  // The update root stays unset, which is what makes update:\default.xex a path without a device
  // in the table of cases.
  PathConfig MakeRoots() const {
    PathConfig roots;
    roots.game_data_root = folder_.path() / "game";
    roots.user_data_root = folder_.path() / "user";
    roots.cache_root = folder_.path() / "cache";
    return roots;  // no update data, no metadata
  }

  TempFolder folder_;
};

// A null host_path marks a case that must be refused; the loop then expects the output path to be
// left alone.
struct ResolveCase {
  std::string_view console_path;
  Status status;
  const char* host_path;  // below the test folder, when resolved
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ResolveCase. It gives SCOPED_TRACE the console path instead of a dump of the struct's bytes.
void PrintTo(const ResolveCase& c, std::ostream* out) {
  *out << '"' << std::string(c.console_path) << '"';
}

TEST_F(DeviceTableTest, ResolvesConsolePathsBelowTheirRootAndRefusesTheRest) {
  const DeviceTable devices(MakeRoots());
  using namespace std::string_view_literals;
  // Climbing is judged at every step, not by where the path ends:
  // game:\Data\..\..\game\default.xex goes down one, back to the root, then above it, and is
  // refused although it would end inside. The last case needs its sv suffix, because a view made
  // from a plain literal stops at the NUL and would leave the valid path game:\Data\Tuning.ini.
  const ResolveCase cases[] = {
      // Devices and drive prefix.
      {"game:\\default.xex", status::kSuccess, "game/default.xex"},
      {"d:\\default.xex", status::kSuccess, "game/default.xex"},
      {"cache:\\shaders\\4E4D2017.bin", status::kSuccess, "cache/shaders/4E4D2017.bin"},
      {"user:\\4E4D2017\\profile", status::kSuccess, "user/4E4D2017/profile"},
      {"game:", status::kSuccess, "game"},
      {"game:\\", status::kSuccess, "game"},
      // Case, as the console ignores it; names that do not exist keep theirs.
      {"GAME:\\DEFAULT.XEX", status::kSuccess, "game/default.xex"},
      {"D:\\data\\TUNING.ini", status::kSuccess, "game/Data/Tuning.ini"},
      {"game:\\ui\\text\\New.txt", status::kSuccess, "game/UI/Text/New.txt"},
      {"game:\\Missing\\Sub\\x.bin", status::kSuccess, "game/Missing/Sub/x.bin"},
      // Separators.
      {"game:/Data/Tuning.ini", status::kSuccess, "game/Data/Tuning.ini"},
      {"game:\\Data/Tuning.ini", status::kSuccess, "game/Data/Tuning.ini"},
      {"game:\\\\Data\\\\\\Tuning.ini\\", status::kSuccess, "game/Data/Tuning.ini"},
      {"game:Data\\Tuning.ini", status::kSuccess, "game/Data/Tuning.ini"},
      {"game:\\.\\Data\\.\\Tuning.ini", status::kSuccess, "game/Data/Tuning.ini"},
      {"game:\\Data\\..\\default.xex", status::kSuccess, "game/default.xex"},
      // No device, or one that is not there.
      {"Data\\Tuning.ini", status::kObjectPathNotFound, nullptr},
      {"\\Data\\Tuning.ini", status::kObjectPathNotFound, nullptr},
      {"hdd:\\default.xex", status::kObjectPathNotFound, nullptr},
      {"update:\\default.xex", status::kObjectPathNotFound, nullptr},
      {"\\\\server\\share:x", status::kObjectPathNotFound, nullptr},
      {"", status::kObjectPathNotFound, nullptr},
      // Host paths are not console paths.
      {"/etc/passwd", status::kObjectPathNotFound, nullptr},
      {"C:\\Windows\\system.ini", status::kObjectPathNotFound, nullptr},
      // Climbing out of the root, however it is written.
      {"game:\\..\\secret.txt", status::kAccessDenied, nullptr},
      {"game:..\\secret.txt", status::kAccessDenied, nullptr},
      {"game:/../secret.txt", status::kAccessDenied, nullptr},
      {"game:\\Data/../..\\secret.txt", status::kAccessDenied, nullptr},
      {"game:\\Data\\..\\..\\game\\default.xex", status::kAccessDenied, nullptr},
      {"game:\\.. \\secret.txt", status::kAccessDenied, nullptr},
      {"game:\\...\\secret.txt", status::kAccessDenied, nullptr},
      {"game:\\c:\\secret.txt", status::kAccessDenied, nullptr},
      {"game:\\Data\\Tuning.ini:stream", status::kAccessDenied, nullptr},
      {"game:\\Data\\Tuning.ini\0../../secret.txt"sv, status::kInvalidParameter, nullptr},
  };
  for (const ResolveCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c));
    // Set afresh for each case, so a refusal that wrote to the output shows up and a result from
    // an earlier case cannot pass for this one.
    std::filesystem::path host = "untouched";
    EXPECT_EQ(devices.Resolve(c.console_path, host), c.status);
    if (c.host_path != nullptr) {
      EXPECT_EQ(host, folder_.path() / c.host_path);
    } else {
      EXPECT_EQ(host, "untouched");
    }
  }
}

TEST_F(DeviceTableTest, AnExactNameWinsOverOneThatDiffersInCase) {
  // This puts a folder data beside the fixture's Data, two names that differ only in case.
  folder_.WriteFile("game/data/lower.txt", "lower");
  // Where the host ignores case, both names are one folder and Tuning.ini is visible through
  // either, so there is nothing to choose between.
  if (std::filesystem::exists(folder_.path() / "game" / "data" / "Tuning.ini")) {
    GTEST_SKIP() << "the host file system ignores case itself";
  }
  const DeviceTable devices(MakeRoots());
  std::filesystem::path host;
  ASSERT_EQ(devices.Resolve("game:\\data\\lower.txt", host), status::kSuccess);
  EXPECT_EQ(host, folder_.path() / "game/data/lower.txt");
  ASSERT_EQ(devices.Resolve("game:\\Data\\Tuning.ini", host), status::kSuccess);
  EXPECT_EQ(host, folder_.path() / "game/Data/Tuning.ini");
  // Neither spelling is exact: the lowest name is taken, the same on every run.
  ASSERT_EQ(devices.Resolve("game:\\DATA\\x", host), status::kSuccess);
  // Data sorts before data because an upper-case D has the lower character code. The order in
  // which a folder lists its entries is unspecified, so taking the first match found could vary.
  EXPECT_EQ(host, folder_.path() / "game/Data/x");
}

TEST_F(DeviceTableTest, MountedDevicesComeAndGo) {
  DeviceTable devices(MakeRoots());
  // This folder is never created: mounting and resolving both succeed without it.
  const std::filesystem::path content = folder_.path() / "user" / "content" / "00000002";
  EXPECT_EQ(devices.Mount("dlc0:", content), status::kSuccess);
  std::filesystem::path host;
  EXPECT_EQ(devices.Resolve("DLC0:\\Songs\\a.ini", host), status::kSuccess);
  EXPECT_EQ(host, content / "Songs" / "a.ini");
  EXPECT_EQ(devices.RootOf("dlc0"), content);

  // A name in use is refused whatever its case, and so is one that came from the configured roots;
  // a second mount does not replace the first.
  EXPECT_EQ(devices.Mount("Dlc0", folder_.path()), status::kAccessDenied);
  EXPECT_EQ(devices.Mount("game", folder_.path()), status::kAccessDenied);
  // A lone colon leaves no name once it is taken off, and the last entry is too long at 33
  // characters.
  for (const char* bad :
       {"", ":", "a/b", "a\\b", "a:b", "dlc 0", "abcdefghijklmnopqrstuvwxyz0123456"}) {
    EXPECT_EQ(devices.Mount(bad, content), status::kInvalidParameter) << bad;
  }
  EXPECT_EQ(devices.Mount("dlc1", ""), status::kInvalidParameter);

  EXPECT_EQ(devices.Unmount("dlc0:"), status::kSuccess);
  // The two calls report an absent device differently: Resolve says the path was not found,
  // Unmount that the name was not.
  EXPECT_EQ(devices.Resolve("dlc0:\\Songs\\a.ini", host), status::kObjectPathNotFound);
  EXPECT_EQ(devices.Unmount("dlc0"), status::kObjectNameNotFound);
  EXPECT_EQ(devices.RootOf("dlc0"), std::nullopt);
}

#if !defined(_WIN32)
TEST_F(DeviceTableTest, HostLinksOutOfTheRootAreRefused) {
  namespace fs = std::filesystem;
  const fs::path game = folder_.path() / "game";
  fs::create_directory_symlink(folder_.path(), game / "Outside");
  fs::create_symlink(folder_.path() / "secret.txt", game / "secret_link.txt");
  // The target does not exist yet, but the link must still be refused, since creating a file
  // through it would make one outside the root.
  fs::create_symlink(folder_.path() / "not_yet.txt", game / "dangling.txt");
  fs::create_directory_symlink(game / "Data", game / "DataLink");
  fs::create_directory_symlink(game, folder_.path() / "game_link");

  const DeviceTable devices(MakeRoots());
  std::filesystem::path host;
  // The link is named Outside, so this also shows that matching a name without regard to case does
  // not get past the link check.
  EXPECT_EQ(devices.Resolve("game:\\outside\\secret.txt", host), status::kAccessDenied);
  EXPECT_EQ(devices.Resolve("game:\\Outside", host), status::kAccessDenied);
  EXPECT_EQ(devices.Resolve("game:\\secret_link.txt", host), status::kAccessDenied);
  EXPECT_EQ(devices.Resolve("game:\\dangling.txt", host), status::kAccessDenied);
  EXPECT_EQ(devices.Resolve("game:\\datalink\\tuning.ini", host), status::kSuccess);
  // The result keeps the link's own name instead of the folder it leads to, while the names below
  // it still get the case they have on disk.
  EXPECT_EQ(host, game / "DataLink" / "Tuning.ini");

  // A root that is itself a link is followed.
  DeviceTable linked;
  // The table starts without configured roots, so the name game is free to mount here, unlike in a
  // table made from MakeRoots.
  ASSERT_EQ(linked.Mount("game", folder_.path() / "game_link"), status::kSuccess);
  EXPECT_EQ(linked.Resolve("game:\\DEFAULT.xex", host), status::kSuccess);
  EXPECT_EQ(host, folder_.path() / "game_link" / "default.xex");
}
#endif

}  // namespace
}  // namespace loom::filesystem
