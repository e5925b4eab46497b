/*
 * Runs ResolveEntryHostPath over a table of guest entry paths and compares each result with the
 * same root joined to the expected relative path.
 */
#include "sdk/share/loomwork/entry_path.h"

#include <gtest/gtest.h>

namespace loom {
namespace {

struct EntryPathCase {
  const char* name;
  const char* entry_path;
  const char* expected;  // relative to the root
};

// GoogleTest prints a parameter through this overload, so a failing case shows its name instead of
// the raw bytes of the struct.
void PrintTo(const EntryPathCase& c, std::ostream* os) { *os << c.name; }

class ResolveEntryHostPathTest : public ::testing::TestWithParam<EntryPathCase> {};

TEST_P(ResolveEntryHostPathTest, Resolves) {
  const std::filesystem::path root = "/games/flarewick/assets";
  // Joining an empty path still appends a separator, so for the bare device cases the result must
  // end in a slash: "/games/flarewick/assets/" matches, the root as written above does not.
  EXPECT_EQ(ResolveEntryHostPath(GetParam().entry_path, root), root / GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveEntryHostPathTest,
    ::testing::Values(EntryPathCase{"GameDevice", "game:\\default.xex", "default.xex"},
                      EntryPathCase{"GameDeviceSubfolder", "game:\\bin\\Main.xex", "bin/Main.xex"},
                      EntryPathCase{"LowerCaseDrive", "d:\\default.xex", "default.xex"},
                      // Only the exact lower-case prefixes are dropped.
                      EntryPathCase{"UpperCaseDriveKept", "D:\\default.xex", "D:/default.xex"},
                      EntryPathCase{"UpperCaseGameDeviceKept", "GAME:\\default.xex",
                                    "GAME:/default.xex"},
                      EntryPathCase{"NoDevice", "bin\\default.xex", "bin/default.xex"},
                      EntryPathCase{"BareGameDevice", "game:\\", ""},
                      EntryPathCase{"TwoCharacters", "d:", ""}, EntryPathCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace loom
