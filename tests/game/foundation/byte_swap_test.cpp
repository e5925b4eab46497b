/*
 * Checks byte-order swapping, both of single values in place and of arrays of records described by
 * a format string. In a format each character stands for one field, and the whole string is
 * applied again for each record. Most inputs hold the bytes 0, 1, 2 and so on, so an output value
 * tells which position it came from.
 */
#include "game/foundation/byte_swap.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace game {
namespace {

std::vector<uint8_t> Counting(size_t n) {
  std::vector<uint8_t> bytes(n);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  return bytes;
}

TEST(ByteSwapTest, InPlaceSwaps) {
  uint8_t b[4] = {1, 2, 3, 4};
  ByteSwap16InPlace(b);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{2, 1, 3, 4}));
  // Works on the result of the 16-bit swap: 2, 1, 3, 4 reversed gives 4, 3, 1, 2.
  ByteSwap32InPlace(b);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{4, 3, 1, 2}));
}

TEST(ByteSwapTest, EveryFormatCharacter) {
  const struct {
    char c;
    std::vector<uint8_t> expected;  // on the bytes 0, 1, 2, 3, 4 (one record)
  } cases[] = {
      {'1', {0, 1, 2, 3, 4}},
      {'B', {0, 1, 2, 3, 4}},
      {'x', {0, 1, 2, 3, 4}},
      {'2', {1, 0, 2, 3, 4}},
      {'S', {1, 0, 2, 3, 4}},
      {'W', {1, 0, 2, 3, 4}},
      {'4', {3, 2, 1, 0, 4}},
      {'D', {3, 2, 1, 0, 4}},
      {'F', {3, 2, 1, 0, 4}},
      {'L', {3, 2, 1, 0, 4}},
      // Anything else covers no bytes: the next field starts where it stood.
      {'3', {0, 1, 2, 3, 4}},
      {' ', {0, 1, 2, 3, 4}},
      {'b', {0, 1, 2, 3, 4}},
      {'s', {0, 1, 2, 3, 4}},
      {'f', {0, 1, 2, 3, 4}},
      {'8', {0, 1, 2, 3, 4}},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(std::string(1, tc.c));
    std::vector<uint8_t> bytes = Counting(5);
    ASSERT_TRUE(ByteSwapFields(bytes, std::string(1, tc.c), 1));
    EXPECT_EQ(bytes, tc.expected);
  }
  // A skipped character does not move the record pointer.
  std::vector<uint8_t> bytes = Counting(6);
  // Only S and 4 cover bytes: S swaps bytes 0 and 1, then 4 reverses bytes 2 to 5.
  ASSERT_TRUE(ByteSwapFields(bytes, "3S 4", 1));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 0, 5, 4, 3, 2}));
}

TEST(ByteSwapTest, RecordsFollowEachOther) {
  std::vector<uint8_t> bytes = Counting(14);
  // One record is 4 + 2 + 1 = 7 bytes, so the second starts at byte 7. The 1 changes nothing but
  // still moves on by one byte.
  ASSERT_TRUE(ByteSwapFields(bytes, "4S1", 2));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 2, 1, 0, 5, 4, 6, 10, 9, 8, 7, 12, 11, 13}));
  EXPECT_EQ(FieldFormatSize("4S1"), 7u);
}

TEST(ByteSwapTest, ZeroCountAndRecordsThatDoNotFit) {
  std::vector<uint8_t> bytes = Counting(13);
  EXPECT_TRUE(ByteSwapFields(bytes, "4S1", 0));
  EXPECT_EQ(bytes, Counting(13));
  // The first record would fit, yet it stays unswapped too: the size is checked before any byte
  // changes.
  EXPECT_FALSE(ByteSwapFields(bytes, "4S1", 2));  // 14 bytes asked, 13 there
  EXPECT_EQ(bytes, Counting(13));
  // 0x40000000 records of 4 bytes make 0x100000000, which is 0 in 32 bits and would pass a size
  // check.
  EXPECT_FALSE(ByteSwapFields(bytes, "4", 0x40000000u));  // the size would wrap in 32 bits
  EXPECT_EQ(bytes, Counting(13));
}

}  // namespace
}  // namespace game
