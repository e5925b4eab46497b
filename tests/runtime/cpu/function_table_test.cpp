/*
 * Checks that a FunctionTable leads exact console addresses to their thunks, and that a refused
 * registration leaves the earlier table in force. Each thunk puts its own value in r3 and CallAt
 * returns it, so a test sees which function an address led to, not just that one was found. Log
 * captures are opened after the good table is registered, so their line counts cover the refusals
 * alone.
 */
#include "runtime/cpu/function_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/log_capture.h"

namespace loom::cpu {
namespace {

void ThunkA(PPCContext& ctx, uint8_t*) { ctx.r3 = 0xA; }
void ThunkB(PPCContext& ctx, uint8_t*) { ctx.r3 = 0xB; }
void ThunkC(PPCContext& ctx, uint8_t*) { ctx.r3 = 0xC; }

uint64_t CallAt(const FunctionTable& table, uint32_t address) {
  PPCFunc* f = table.Find(address);
  if (!f) {
    // No thunk yields 0, so a miss cannot pass for a call.
    return 0;
  }
  PPCContext ctx;
  f(ctx, nullptr);
  return ctx.r3;
}

// Addresses ascend and the {0, nullptr} pair ends the table. The pair is not counted: these four
// rows give a size of 3.
const PPCFuncMapping kGoodTable[] = {
    {0x82060000u, ThunkA}, {0x82071234u, ThunkB}, {0x82196B08u, ThunkC}, {0, nullptr}};

TEST(FunctionTableTest, FindsExactAddressesAndRefusesTheRest) {
  FunctionTable table;
  ASSERT_EQ(table.Register(kGoodTable), status::kSuccess);
  EXPECT_EQ(table.size(), 3u);
  EXPECT_EQ(CallAt(table, 0x82060000u), 0xAu);
  EXPECT_EQ(CallAt(table, 0x82071234u), 0xBu);
  EXPECT_EQ(CallAt(table, 0x82196B08u), 0xCu);

  fwk::test::CategoryCapture log("cpu");
  // Near misses, 4 bytes before or after a registered address, and both ends of the 32-bit range.
  // Each of the six lookups logs a line.
  for (uint32_t address : {0u, 0x8205FFFCu, 0x82060004u, 0x82071230u, 0x82196B0Cu, 0xFFFFFFFFu}) {
    EXPECT_EQ(table.Find(address), nullptr) << std::hex << address;
  }
  EXPECT_THAT(log.Texts(), ::testing::Contains("No function at console address 82060004"));
  EXPECT_EQ(log.Lines().size(), 6u);
}

TEST(FunctionTableTest, RefusesMalformedTablesAndKeepsThePreviousOne) {
  struct Case {
    const char* what;
    std::vector<PPCFuncMapping> table;
  };
  const Case cases[] = {
      {"empty", {}},
      {"no terminator", {{0x82060000u, ThunkA}, {0x82060010u, ThunkB}}},
      {"out of order", {{0x82060010u, ThunkA}, {0x82060000u, ThunkB}, {0, nullptr}}},
      {"duplicate", {{0x82060000u, ThunkA}, {0x82060000u, ThunkB}, {0, nullptr}}},
      {"null thunk", {{0x82060000u, ThunkA}, {0x82060010u, nullptr}, {0, nullptr}}},
      {"early zero pair",
       {{0x82060000u, ThunkA}, {0, nullptr}, {0x82060010u, ThunkB}, {0, nullptr}}},
      {"entry at address 0", {{0, ThunkA}, {0x82060000u, ThunkB}, {0, nullptr}}},
      {"terminator with a thunk", {{0x82060000u, ThunkA}, {0, ThunkB}}},
  };
  FunctionTable table;
  ASSERT_EQ(table.Register(kGoodTable), status::kSuccess);
  fwk::test::CategoryCapture log("cpu");
  for (const Case& c : cases) {
    EXPECT_EQ(table.Register(c.table), status::kInvalidParameter) << c.what;
    EXPECT_EQ(table.size(), 3u) << c.what;
    // A lookup that still works shows that the refused rows neither replaced nor emptied the good
    // table.
    EXPECT_EQ(CallAt(table, 0x82071234u), 0xBu) << c.what;
  }
  // One line per refused table. Entries are numbered from 0, so the second row of the duplicate
  // case is entry 1.
  EXPECT_EQ(log.Lines().size(), std::size(cases));
  EXPECT_THAT(log.Texts(), ::testing::Contains(
                               "Function table refused: duplicate address at entry 1 (82060000)"));
}

TEST(FunctionTableTest, TerminatorAloneIsAnEmptyTable) {
  // Unlike the "empty" case above, which has no rows and is refused, this one has its terminator.
  const PPCFuncMapping only_end[] = {{0, nullptr}};
  FunctionTable table;
  EXPECT_EQ(table.Register(only_end), status::kSuccess);
  EXPECT_TRUE(table.empty());
}

}  // namespace
}  // namespace loom::cpu
