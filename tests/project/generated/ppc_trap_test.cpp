/*
 * Feeds trap types to the trap handler and compares the log line, its level and its function name
 * with what is expected. Plain types give a fixed text at warning level, while types 20 and 26 log
 * text read from guest memory at debug level, with the address in r3 and the length in r4. The
 * service tests lay out a small address space with readable, unreadable and unmapped stretches and
 * make it the current kernel's memory. The handler reads text only when the base it is given
 * belongs to that memory.
 */
#include "project/generated/default/ppc_trap.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "project/generated/default/function_table.h"
#include "runtime/cpu/function_table.h"
#include "runtime/kernel/kernel_state.h"
#include "runtime/memory/memory.h"
#include "tests/support/log_capture.h"

namespace {

using fwk::test::CategoryCapture;

TEST(PpcTrapTest, EachTrapTypeWritesItsLine) {
  struct Case {
    uint16_t type;
    std::optional<std::string> text;  // none: nothing is written
  };
  const Case cases[] = {
      {0, "tw/td trap hit (type 0)"},
      {22, "tw/td trap hit (type 22)"},
      {25, std::nullopt},
      {1, "Unknown trap type 1"},
      {21, "Unknown trap type 21"},
      {0xFFFF, "Unknown trap type 65535"},
  };
  for (const Case& c : cases) {
    CategoryCapture log("cpu");
    loom::cpu::PPCContext ctx;
    // These types need no guest memory, so a null base is enough.
    ppc_trap(ctx, nullptr, c.type);
    const auto lines = log.Lines();
    if (!c.text) {
      EXPECT_TRUE(lines.empty()) << c.type;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.type;
    EXPECT_EQ(lines[0].text, *c.text);
    EXPECT_EQ(lines[0].level, spdlog::level::warn);
    EXPECT_EQ(lines[0].function, "ppc_trap");
  }
}

TEST(PpcTrapTest, LinesBelowTheCategorysLevelAreNotWritten) {
  CategoryCapture log("cpu", spdlog::level::err);
  loom::cpu::PPCContext ctx;
  ctx.r3 = 0x82000000u;
  ctx.r4 = 8;
  // The list mixes types that log warnings with 20 and 26, which log at debug level; both lie
  // below the error level captured here.
  for (uint16_t type : {0, 22, 20, 26, 7}) {
    ppc_trap(ctx, nullptr, type);
  }
  EXPECT_TRUE(log.Lines().empty());
}

TEST(PpcTrapTest, ReporterByConsoleAddressTakesItsTypeFromR5) {
  loom::cpu::FunctionTable table;
  ASSERT_EQ(table.Register(GuestFunctionTable()), loom::status::kSuccess);
  loom::cpu::PPCFunc* reporter = table.Find(kTrapReporterAddress);
  ASSERT_NE(reporter, nullptr);
  CategoryCapture log("cpu");
  loom::cpu::PPCContext ctx;
  // 0x10016 has a bit above the low half set, so using the full register would not give 0x16,
  // which is 22.
  ctx.r5 = 0x10016;  // type 22 in the low 16 bits
  reporter(ctx, nullptr);
  EXPECT_THAT(log.Texts(), ::testing::ElementsAre("tw/td trap hit (type 22)"));
}

// An address space with text at known places, installed as the current kernel's memory.
class ServiceTrapTest : public ::testing::Test {
 protected:
  static constexpr uint32_t kText = 0x82000100u;
  static constexpr uint32_t kRegionEnd = 0x82002000u;
  static constexpr uint32_t kAlias = 0xE0000000u;

  void SetUp() override {
    ASSERT_TRUE(memory_.valid());
    ASSERT_TRUE(memory_.Commit(0x82000000u, 0x2000, loom::memory::Protect::kReadWrite, "text"));
    // Committed right after the text, but never readable: a read that runs on faults.
    ASSERT_TRUE(memory_.Commit(kRegionEnd, 0x1000, loom::memory::Protect::kNone, "adjacent guard"));
    ASSERT_TRUE(memory_.Commit(0x82010000u, 0x1000, loom::memory::Protect::kNone, "guard"));
    ASSERT_TRUE(
        memory_.Commit(0xDFFFF000u, 0x1000, loom::memory::Protect::kReadWrite, "below alias"));
    ASSERT_TRUE(memory_.Commit(kAlias, 0x2000, loom::memory::Protect::kReadWrite, "physical"));
    Put(kText, "Hello, trap!");
    // Fills the last four bytes before the unreadable region, 0x82001FFC to 0x82001FFF, so a
    // longer read has to stop exactly there.
    Put(kRegionEnd - 4, "tail");
    Put(kAlias, "AAAA");
    // Different letters 0x1000 apart make a read that lands at the wrong offset show up as the
    // wrong text.
    Put(kAlias + 0x1000, "BBBB");
    Put(0xDFFFFFFEu, "xy");
    // The protection changes only after the texts are written, since Put needs the pages writable.
    ASSERT_TRUE(memory_.SetProtect(0x82000000u, 0x2000, loom::memory::Protect::kRead));
    kernel_.MakeCurrent();
  }

  void Put(uint32_t address, const char* text) {
    std::memcpy(memory_.Translate(address), text, std::strlen(text));
  }

  std::string Trap(uint16_t type, uint32_t address, uint64_t r4, uint8_t* base = nullptr) {
    CategoryCapture log("cpu");
    loom::cpu::PPCContext ctx;
    ctx.r3 = address;
    ctx.r4 = r4;
    ppc_trap(ctx, base ? base : memory_.base(), type);
    const auto lines = log.Lines();
    // Any count other than one comes back as a marker that matches no expected text, so the
    // failure message shows how many lines there were.
    if (lines.size() != 1) {
      return "<" + std::to_string(lines.size()) + " lines>";
    }
    EXPECT_EQ(lines[0].level, spdlog::level::debug);
    EXPECT_EQ(lines[0].function, "ppc_trap");
    return lines[0].text;
  }

  loom::memory::Memory memory_;
  // Holds a pointer to memory_, so it is declared after it and destroyed before it.
  loom::kernel::KernelState kernel_{&memory_};
};

TEST_F(ServiceTrapTest, TextComesFromGuestMemory) {
  struct Case {
    const char* what;
    uint16_t type;
    uint32_t address;
    uint64_t r4;
    const char* expected;
  };
  // Lengths are cut to 16 bits: 0x10005 reads 5 characters and 0x10000 reads none. Text that
  // cannot be read leaves the prefix alone, and a request for 0x100 bytes at the tail yields the 4
  // that are readable.
  const Case cases[] = {
      {"type 20", 20, kText, 5, "(service trap) Hello"},
      {"type 26", 26, kText, 12, "(service trap) Hello, trap!"},
      {"only the low 16 bits of r4 count", 20, kText, 0x10005, "(service trap) Hello"},
      {"empty text", 26, kText, 0x10000, "(service trap) "},
      {"cut where readable memory ends", 20, kRegionEnd - 4, 0x100, "(service trap) tail"},
      {"unmapped", 20, 0x90000000u, 4, "(service trap) "},
      {"not readable", 20, 0x82010000u, 4, "(service trap) "},
      {"physical alias", 20, kAlias, 4, "(service trap) AAAA"},
      {"read 0x1000 further on", 20, kAlias + 0x1000, 4, "(service trap) BBBB"},
      {"never runs past the alias base", 20, 0xDFFFFFFEu, 4, "(service trap) xy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trap(c.type, c.address, c.r4), c.expected) << c.what;
  }
}

TEST_F(ServiceTrapTest, NothingIsReadWithoutTheAddressSpaceOfThatBase) {
  loom::memory::Memory other;
  ASSERT_TRUE(other.valid());
  // The address is valid in the current memory, but the base belongs to another one, so the line
  // is still written with no text after the prefix.
  EXPECT_EQ(Trap(20, kText, 5, other.base()), "(service trap) ");
  EXPECT_EQ(ServiceTrapText(nullptr, memory_.base(), kText, 5), "");
  EXPECT_EQ(ServiceTrapText(&memory_, memory_.base(), kText, 5), "Hello");
}

}  // namespace
