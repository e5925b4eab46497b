/*
 * Checks the byte-order types and the guest memory model by comparing results with bytes and
 * addresses worked out by hand. The endian tests write through one width or order and read through
 * another, so a swap missing on both sides would still show. The memory tests each build their own
 * Memory, commit regions at fixed guest addresses, then ask for translation, mapping, extents and
 * protection. Sizes are in 0x1000-byte pages, and the boundary at 0xE0000000, where host offsets
 * shift, returns in several tests.
 */
#include "runtime/memory/memory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace loom::memory {
namespace {

TEST(EndianTest, BeFormatsAsItsValue) {
  const be<uint32_t> word = 0x8219FFF0u;
  const be<int16_t> negative = -2;
  const be<float> half = 0.5f;
  EXPECT_EQ(fmt::format("{:08X} {} {:.2f}", word, negative, half), "8219FFF0 -2 0.50");
  // The width applies to the number, not to a character: a one-byte 7 prints as the digit 7 behind
  // five spaces.
  EXPECT_EQ(fmt::format("{:>6}", be<uint8_t>{7}), "     7");
}

TEST(EndianTest, BeStoresConsoleOrder) {
  struct Record {
    be<uint16_t> a;
    be<uint32_t> b;
    be<float> c;
    be<int64_t> d;
  };
  // 2 + 4 + 4 + 8 = 18 holds only without padding, so the wrappers must have an alignment of 1; a
  // natively aligned uint32_t would move b to offset 4.
  static_assert(sizeof(Record) == 18);
  Record r;
  r.a = 0x1234;
  r.b = 0xA1B2C3D4u;
  r.c = 1.0f;
  r.d = -2;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
  // 1.0f has the bits 0x3F800000, and -2 as 64 bits is seven FF bytes and then FE.
  const unsigned char expected[] = {0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4, 0x3F, 0x80, 0x00,
                                    0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof(expected)));
  EXPECT_EQ(r.a, 0x1234);
  EXPECT_EQ(r.b, 0xA1B2C3D4u);
  EXPECT_EQ(r.c, 1.0f);
  EXPECT_EQ(r.d, -2);
}

TEST(EndianTest, UnalignedReadersAndWriters) {
  unsigned char buf[20] = {};
  // The odd offset makes the access unaligned. The value fills buf[1] to buf[8], so the 32-bit
  // read at 3 starts at byte 03 and the 16-bit read at 7 gives 0x0708.
  WriteBE64(buf + 1, 0x0102030405060708ull);
  EXPECT_EQ(buf[1], 0x01);
  EXPECT_EQ(buf[8], 0x08);
  EXPECT_EQ(ReadBE64(buf + 1), 0x0102030405060708ull);
  EXPECT_EQ(ReadBE32(buf + 3), 0x03040506u);
  EXPECT_EQ(ReadBE16(buf + 7), 0x0708u);
  // -0.5 is 0xBFE0000000000000 as a double, hence BF and E0 first; it ends at buf[18], inside the
  // 20 bytes.
  WriteBEDouble(buf + 11, -0.5);
  EXPECT_EQ(buf[11], 0xBF);
  EXPECT_EQ(buf[12], 0xE0);
  EXPECT_EQ(ReadBEDouble(buf + 11), -0.5);
}

TEST(EndianTest, LittleEndianFieldsKeepTheirOwnOrder) {
  unsigned char buf[8] = {};
  WriteLE32(buf + 1, 0x01020304u);
  WriteLE16(buf + 5, 0xA1B2);
  // The zero bytes at both ends show that neither write strayed outside buf[1] to buf[6].
  const unsigned char expected[] = {0x00, 0x04, 0x03, 0x02, 0x01, 0xB2, 0xA1, 0x00};
  EXPECT_EQ(0, std::memcmp(buf, expected, sizeof(expected)));
  EXPECT_EQ(ReadLE32(buf + 1), 0x01020304u);
  EXPECT_EQ(ReadLE16(buf + 5), 0xA1B2u);
  EXPECT_EQ(ReadBE32(buf + 1), 0x04030201u);
}

TEST(MemoryTest, TranslateFollowsThePhysicalAliasRule) {
  struct Case {
    uint32_t address;
    uint64_t offset;
  };
  // Below 0xE0000000 the host offset equals the guest address; from there on it is 0x1000 higher.
  // The last address gives 0xFFFFFFFF + 0x1000 = 0x100000FFF, which needs the 64-bit offset.
  const Case cases[] = {
      {0x00000000u, 0x00000000u},   {0x82000000u, 0x82000000u},    {0xDFFFFFFFu, 0xDFFFFFFFu},
      {0xE0000000u, 0xE0001000ull}, {0xFFFFFFFFu, 0x100000FFFull},
  };
  Memory memory;
  ASSERT_TRUE(memory.valid());
  for (const Case& c : cases) {
    EXPECT_EQ(memory.Translate(c.address) - memory.base(), static_cast<ptrdiff_t>(c.offset))
        << std::hex << c.address;
  }
}

TEST(MemoryTest, CommitIsZeroFilledAndTracked) {
  Memory memory;
  // The size is rounded up to whole pages: 0x2345 becomes 0x3000, so 0x82002FFF belongs to the
  // region and 0x82003000 does not.
  ASSERT_TRUE(memory.Commit(0x82000000u, 0x2345, Protect::kReadWrite, "image"));
  EXPECT_TRUE(memory.IsMapped(0x82000000u, 0x3000));
  EXPECT_FALSE(memory.IsMapped(0x82000000u, 0x3001));
  EXPECT_FALSE(memory.IsMapped(0x81FFFFFFu));
  EXPECT_EQ(memory.Read32(0x82001000u), 0u);
  memory.Write32(0x82001002u, 0xDEADBEEFu);
  EXPECT_EQ(memory.Read16(0x82001002u), 0xDEADu);
  EXPECT_EQ(memory.Read8(0x82001005u), 0xEFu);
  ASSERT_NE(memory.FindRegion(0x82002FFFu), nullptr);
  EXPECT_EQ(memory.FindRegion(0x82002FFFu)->name, "image");
  EXPECT_EQ(memory.FindRegion(0x82003000u), nullptr);
}

TEST(MemoryTest, RefusesOverlapsAndRangesOutsideTheSpace) {
  Memory memory;
  ASSERT_TRUE(memory.Commit(0x40000000u, 0x10000, Protect::kRead));
  // In turn: the region's last page again, a range running into its start, one passing the end of
  // the 32-bit space, one crossing 0xE0000000, where host memory is not contiguous, and an empty
  // one.
  EXPECT_FALSE(memory.Commit(0x4000F000u, 0x1000, Protect::kRead));
  EXPECT_FALSE(memory.Commit(0x3FFFF000u, 0x2000, Protect::kRead));
  EXPECT_FALSE(memory.Commit(0xFFFFF000u, 0x2000, Protect::kRead));
  EXPECT_FALSE(memory.Commit(0xDFFFF000u, 0x2000, Protect::kRead));
  EXPECT_FALSE(memory.Commit(0x50000000u, 0, Protect::kRead));
  // Touching is not overlapping. The two regions then count as one mapped run up to 0x40011000,
  // and 0x40011000 - 0x40008000 = 0x9000.
  EXPECT_TRUE(memory.Commit(0x40010000u, 0x1000, Protect::kRead));
  EXPECT_TRUE(memory.IsMapped(0x40000000u, 0x11000));
  EXPECT_EQ(memory.MappedExtent(0x40008000u), 0x9000u);
  EXPECT_TRUE(memory.Decommit(0x40000000u));
  EXPECT_FALSE(memory.IsMapped(0x40000000u));
  // The decommitted range can be taken again, with another size and protection.
  EXPECT_TRUE(memory.Commit(0x40000000u, 0x1000, Protect::kReadWrite));
}

TEST(MemoryTest, PhysicalAliasRegionIsUsable) {
  Memory memory;
  ASSERT_TRUE(memory.Commit(0xE0000000u, 0x1000, Protect::kReadWrite));
  // The last four bytes of the page, so the access ends exactly at the region's edge.
  memory.WriteFloat(0xE0000FFCu, 2.5f);
  EXPECT_EQ(memory.ReadFloat(0xE0000FFCu), 2.5f);
  EXPECT_EQ(memory.Translate(0xE0000000u), memory.base() + 0xE0001000ull);
}

TEST(MemoryTest, ReadableExtentEndsAtNoAccessRegionsAndTheAliasBase) {
  Memory memory;
  ASSERT_TRUE(memory.Commit(0x82000000u, 0x2000, Protect::kReadWrite, "data"));
  ASSERT_TRUE(memory.Commit(0x82002000u, 0x1000, Protect::kRead, "text"));
  ASSERT_TRUE(memory.Commit(0x82003000u, 0x1000, Protect::kNone, "guard"));
  ASSERT_TRUE(memory.Commit(0x82004000u, 0x1000, Protect::kReadWrite, "after the guard"));
  ASSERT_TRUE(memory.Commit(0xDFFFF000u, 0x1000, Protect::kReadWrite, "below the alias base"));
  ASSERT_TRUE(memory.Commit(0xE0000000u, 0x1000, Protect::kReadWrite, "physical"));
  ASSERT_TRUE(memory.Commit(0xFFFFF000u, 0x1000, Protect::kRead, "top"));
  struct Case {
    uint32_t address;
    uint64_t readable;
    uint64_t mapped;
  };
  // From 0x82001800 reading stops at the guard, 0x82003000 - 0x82001800 = 0x1800, while the mapped
  // run goes on to 0x82005000, giving 0x3800. The last byte of the space gives 1, with no wrap to
  // address 0.
  const Case cases[] = {
      {0x82000000u, 0x3000, 0x5000},  // the guard is committed, but not readable
      {0x82001800u, 0x1800, 0x3800},
      {0x82003000u, 0, 0x2000},
      {0x82004FFFu, 1, 1},
      {0x90000000u, 0, 0},
      {0xDFFFF800u, 0x800, 0x1800},  // adjacent guest addresses,
                                     // apart in host memory
      {0xE0000800u, 0x800, 0x800},
      {0xFFFFFFFFu, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(memory.ReadableExtent(c.address), c.readable) << std::hex << c.address;
    EXPECT_EQ(memory.MappedExtent(c.address), c.mapped) << std::hex << c.address;
  }
}

TEST(MemoryTest, SetProtectChangesWholeRegionsAndTheirRecords) {
  Memory memory;
  ASSERT_TRUE(memory.Commit(0x82000000u, 0x2000, Protect::kReadWrite, "a"));
  ASSERT_TRUE(memory.Commit(0x82002000u, 0x1000, Protect::kReadWrite, "b"));
  ASSERT_TRUE(memory.Commit(0xDFFFF000u, 0x1000, Protect::kReadWrite));
  ASSERT_TRUE(memory.Commit(0xE0000000u, 0x1000, Protect::kReadWrite));

  // Part of a region: refused, and the pages stay as they were.
  EXPECT_FALSE(memory.SetProtect(0x82001000u, 0x1000, Protect::kNone));
  // This range ends inside b but starts in the middle of a, which is enough to refuse it. The next
  // one covers two whole regions, yet crosses 0xE0000000.
  EXPECT_FALSE(memory.SetProtect(0x82001000u, 0x1800, Protect::kRead));
  EXPECT_FALSE(memory.SetProtect(0xDFFFF000u, 0x2000, Protect::kRead));
  // The write works only if the refused calls left the page writable.
  memory.Write32(0x82001000u, 0x12345678u);
  EXPECT_EQ(memory.Read32(0x82001000u), 0x12345678u);
  EXPECT_EQ(memory.ReadableExtent(0x82000000u), 0x3000u);

  // Two adjacent regions at once, the unaligned ends rounded out to their pages.
  EXPECT_TRUE(memory.SetProtect(0x82000010u, 0x2FE0, Protect::kRead));
  // 0x82000010 + 0x2FE0 = 0x82002FF0, so rounding gives 0x82000000 to 0x82003000, exactly both
  // regions.
  EXPECT_EQ(memory.FindRegion(0x82000000u)->protect, Protect::kRead);
  EXPECT_EQ(memory.FindRegion(0x82002000u)->protect, Protect::kRead);
  EXPECT_EQ(memory.Read32(0x82001000u), 0x12345678u);

  // Only the first region loses access; its neighbour keeps its own 0x1000 readable bytes.
  EXPECT_TRUE(memory.SetProtect(0x82000000u, 0x2000, Protect::kNone));
  EXPECT_EQ(memory.ReadableExtent(0x82000000u), 0u);
  EXPECT_EQ(memory.ReadableExtent(0x82002000u), 0x1000u);
  // A range without a region and an empty range are both refused.
  EXPECT_FALSE(memory.SetProtect(0x90000000u, 0x1000, Protect::kRead));
  EXPECT_FALSE(memory.SetProtect(0x82000000u, 0, Protect::kRead));
}

}  // namespace
}  // namespace loom::memory
