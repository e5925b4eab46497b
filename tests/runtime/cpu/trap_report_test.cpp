/*
 * Checks where ReportTrap sends a trap type: to the installed reporter, or to the log as a warning
 * when the reporter is null. The capture sink is attached for both halves, so the first can also
 * show that nothing was logged.
 */
#include "runtime/cpu/trap_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/logging/logging.h"
#include "tests/support/log_capture.h"

namespace loom::cpu {
namespace {

// At namespace scope, so the reporter lambda can reach it without a capture.
std::vector<uint16_t> g_trapReportTestTypes;

TEST(TrapReportTest, GoesToTheInstalledReporterElseToTheLog) {
  g_trapReportTestTypes.clear();
  auto sink = std::make_shared<fwk::test::CaptureSink>();
  logging::AddSink(sink);
  SetTrapReporter([](uint16_t type) { g_trapReportTestTypes.push_back(type); });
  ReportTrap(22);
  ReportTrap(0);
  EXPECT_EQ(g_trapReportTestTypes, (std::vector<uint16_t>{22, 0}));
  EXPECT_TRUE(sink->Lines().empty());

  SetTrapReporter(nullptr);
  ReportTrap(22);
  ASSERT_EQ(sink->Lines().size(), 1u);
  EXPECT_EQ(sink->Lines()[0].category, "cpu");
  EXPECT_EQ(sink->Lines()[0].level, spdlog::level::warn);
  EXPECT_EQ(sink->Lines()[0].text, "Trap 22 raised before a trap reporter was installed");
  EXPECT_EQ(g_trapReportTestTypes.size(), 2u);
  logging::RemoveSink(sink);
}

}  // namespace
}  // namespace loom::cpu
