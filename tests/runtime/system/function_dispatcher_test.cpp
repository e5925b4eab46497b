/*
 * Checks that a host call into a registered guest function fills r3 to r10 from its argument list,
 * hands over the memory's base and returns r3, or nothing when the call cannot be made.
 */
#include "runtime/system/function_dispatcher.h"

#include <gtest/gtest.h>

#include "runtime/cpu/function_table.h"
#include "runtime/memory/memory.h"

namespace loom::system {
namespace {

uint8_t* g_dispatcherTestBase = nullptr;

// r3 = r3 + 2 * r4 + ... + 8 * r10, so every register's place shows.
void WeightedSumThunk(cpu::PPCContext& ctx, uint8_t* base) {
  g_dispatcherTestBase = base;
  ctx.r3 = ctx.r3 + 2 * ctx.r4 + 3 * ctx.r5 + 4 * ctx.r6 + 5 * ctx.r7 + 6 * ctx.r8 + 7 * ctx.r9 +
           8 * ctx.r10;
}

constexpr cpu::PPCFuncMapping kDispatcherTestTable[] = {{0x82100000u, WeightedSumThunk},
                                                        {0, nullptr}};

TEST(FunctionDispatcherTest, PassesArgumentsInRegistersAndReturnsR3) {
  memory::Memory memory;
  cpu::FunctionTable table;
  ASSERT_EQ(table.Register(kDispatcherTestTable), status::kSuccess);
  FunctionDispatcher dispatcher(table, memory);
  EXPECT_EQ(dispatcher.Call(0x82100000u, {1, 1, 1, 1, 1, 1, 1, 1}), 36u);
  // Only r10 is set, so the sum is 8 * 1; eight ones give 1 + 2 + ... + 8 = 36.
  EXPECT_EQ(dispatcher.Call(0x82100000u, {0, 0, 0, 0, 0, 0, 0, 1}), 8u);
  // An argument not given must read as zero.
  EXPECT_EQ(dispatcher.Call(0x82100000u, {}), 0u);
  EXPECT_EQ(g_dispatcherTestBase, memory.base());
  EXPECT_EQ(dispatcher.Call(0x82100004u, {1}), std::nullopt);
  // r10 takes the eighth argument, so a ninth is refused.
  EXPECT_EQ(dispatcher.Call(0x82100000u, {1, 2, 3, 4, 5, 6, 7, 8, 9}), std::nullopt);
}

}  // namespace
}  // namespace loom::system
