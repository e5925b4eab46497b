/*
 * Feeds small TOML texts to the reader of the category level table and checks the map it returns
 * along with the warnings it logs. A capturing sink stands in for the log, so each case states its
 * text, the expected entries and the number of complaints.
 */
#include "runtime/logging/log_config.h"

#include <gtest/gtest.h>

#include "runtime/logging/logging.h"
#include "tests/support/log_capture.h"

namespace loom::logging {
namespace {

struct CategoryFileCase {
  const char* name;
  const char* toml;
  std::map<std::string, std::string> expected;
  size_t warnings;
};

void PrintTo(const CategoryFileCase& c, std::ostream* out) { *out << c.name; }

class CategoryLevelsFromConfigTest : public ::testing::TestWithParam<CategoryFileCase> {
 protected:
  // The sink added by a case belongs to process-wide logging and would otherwise go on collecting
  // in the next case.
  void TearDown() override { ShutdownLogging(); }
};

TEST_P(CategoryLevelsFromConfigTest, ReadsTheCategoryTableAndReportsBadInput) {
  const CategoryFileCase& c = GetParam();
  const auto sink = std::make_shared<fwk::test::CaptureSink>();
  // Attached before parsing, because the reader reports bad input through the log and not through
  // its return value.
  AddSink(sink);
  EXPECT_EQ(ParseCategoryLevelsFromConfig(c.toml, "flarewick.toml"), c.expected);
  EXPECT_EQ(sink->Lines().size(), c.warnings);
  for (const auto& line : sink->Lines()) {
    EXPECT_EQ(line.level, spdlog::level::warn);
    // The file name passed in is used in the messages, so a warning tells the user which file to
    // look at.
    EXPECT_NE(line.text.find("flarewick.toml"), std::string::npos) << line.text;
  }
}

// Damage is contained where it can be: a number for `cpu` costs that entry and one warning while
// `audio` is kept, but text that does not parse gives an empty map.
INSTANTIATE_TEST_SUITE_P(
    Files, CategoryLevelsFromConfigTest,
    ::testing::Values(
        CategoryFileCase{"Empty", "", {}, 0},
        CategoryFileCase{"NoTable", "[Logging]\nlog_level = \"debug\"\n", {}, 0},
        CategoryFileCase{"Levels",
                         "[Logging]\nlog_level = \"debug\"\n\n"
                         "[log_categories]\ncpu = \"warn\"\ncore = \"debug\"\n",
                         {{"core", "debug"}, {"cpu", "warn"}},
                         0},
        // Level texts are checked later, by BuildLogConfig; here they are only collected.
        CategoryFileCase{
            "TextKeptAsWritten", "[log_categories]\ngpu = \"Loud\"\n", {{"gpu", "Loud"}}, 0},
        CategoryFileCase{"ValueNotText",
                         "[log_categories]\ncpu = 3\naudio = \"error\"\n",
                         {{"audio", "error"}},
                         1},
        CategoryFileCase{"NotATable", "log_categories = \"cpu=warn\"\n", {}, 1},
        CategoryFileCase{"Malformed", "[log_categories\ncpu = \"warn\"\n", {}, 1},
        // The packaged parser must never see such text; the flag loader's screen escapes or
        // refuses it, and text that did not pass that screen is refused here as well.
        CategoryFileCase{"OutsideAscii", "[log_categories]\ncaf\xC3\xA9 = \"warn\"\n", {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace loom::logging
