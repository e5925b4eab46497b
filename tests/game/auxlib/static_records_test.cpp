/*
 * Packs a number into a static entry's field word, then links a list and its entry to each other
 * and checks the words both hold.
 */
#include "game/auxlib/static_records.h"

#include <gtest/gtest.h>

namespace game::auxlib {
namespace {

TEST(StaticEntry, InitKeepsTheLowSevenBitsOfTheNumber) {
  StaticRecordPair records;
  records.entry.words.fill(7);
  // 0x1F1 & 0x7F is 0x71, or 113, and 113 << 7 is 0x3880; with bit 0x400000 that gives the
  // 0x00403880 expected after linking below.
  StaticEntry::Init(&records.entry, 0x1F1);
  EXPECT_EQ(records.entry.fieldWord, (113u << 7) | 0x400000u);
  EXPECT_EQ(records.entry.words, (std::array<uint32_t, 7>{}));
  EXPECT_EQ(records.entry.list, nullptr);
}

TEST(StaticEntry, ListInitClearsItselfAndLinksBothWays) {
  StaticRecordPair records;
  records.list.words = {1, 2, 3};
  StaticEntry::Init(&records.entry, 113);
  StaticEntryList::InitWith(&records.list, &records.entry);
  EXPECT_EQ(StaticEntryListWords(records),
            (std::array<uint32_t, 5>{0x80000000, 0, 0, 0, kStaticEntryAddress}));
  EXPECT_EQ(StaticEntryWords(records)[1], kStaticEntryListAddress);
  EXPECT_EQ(StaticEntryWords(records)[2], 0x00403880u);
}

}  // namespace
}  // namespace game::auxlib
