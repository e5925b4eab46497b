// The draw lists' pair array and its stable radix sort.
#include "game/render/pair_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace game {
namespace {

// Checks the growable pair array and the radix sort that orders it by key while a separate
// workspace holds the counts and scratch pairs. Small tables fix the exact order, random pairs are
// compared with the standard stable sort, and the last tests pin down when the workspace and the
// array's block may change. The values serve as labels: they take no part in the ordering, so they
// reveal where each pair went.
std::vector<SortPair> Pairs(const PairArray& a) { return {a.data, a.data + a.count}; }

TEST(PairSort, SortsByUnsignedKeyKeepingEqualKeysInOrder) {
  struct Case {
    const char* name;
    std::vector<SortPair> in;
    std::vector<uint32_t> valuesOut;
  };
  // In the first case A and C share key 0x102, so A must stay ahead of C once B moves to the
  // front. In the last, each key has a different byte set, so skipping a byte would misplace a
  // pair.
  const Case cases[] = {
      {"one byte differs", {{'A', 0x102}, {'B', 0x101}, {'C', 0x102}}, {'B', 'A', 'C'}},
      {"keys are unsigned", {{1, 0xFFFFFFFFu}, {2, 0}}, {2, 1}},
      {"one pair", {{7, 0x12345678u}}, {7}},
      {"all bytes", {{1, 0x01000000u}, {2, 0x00010000u}, {3, 0x00000100u}, {4, 1}}, {4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    PairArray a;
    RadixSortWorkspace w;
    for (const SortPair& p : c.in) a.PushBack(p);
    RadixSortPairs(w, a);
    std::vector<uint32_t> values;
    for (const SortPair& p : Pairs(a)) values.push_back(p.value);
    EXPECT_EQ(values, c.valuesOut) << c.name;
  }
}

TEST(PairSort, MatchesAStableSortOfRandomPairs) {
  std::mt19937 random(7);
  // Shared by the rounds, so counts or scratch left by one sort must not disturb the next.
  RadixSortWorkspace w;
  for (int round = 0; round < 3; ++round) {
    PairArray a;
    std::vector<SortPair> expected;
    for (uint32_t i = 0; i < 1000; ++i) {
      // Few distinct keys, so equal keys are common.
      const SortPair p{i, static_cast<uint32_t>(random() % 50) << (8 * (round % 4))};
      a.PushBack(p);
      expected.push_back(p);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const SortPair& x, const SortPair& y) { return x.key < y.key; });
    RadixSortPairs(w, a);
    const auto got = Pairs(a);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].value, expected[i].value) << i;
      ASSERT_EQ(got[i].key, expected[i].key) << i;
    }
  }
}

TEST(PairSort, AnEmptySortLeavesTheWorkspaceAndASingleOneRunsNoPass) {
  RadixSortWorkspace w;
  // A marker: if the empty sort cleared or filled the counts, the 99 would be gone.
  w.counts[0][0] = 99;
  PairArray empty;
  RadixSortPairs(w, empty);
  EXPECT_EQ(w.counts[0][0], 99u);
  EXPECT_EQ(w.scratch.data, nullptr);
  PairArray one;
  one.PushBack({5, 9});
  SortPair* block = one.data;
  RadixSortPairs(w, one);
  EXPECT_EQ(one.data, block);
  // The scratch is still sized to the array, though the pair stays in its own block.
  EXPECT_EQ(w.scratch.count, 1);
}

TEST(PairSort, GrowthAndReserveFollowTheirContract) {
  PairArray a;
  std::vector<int32_t> capacities;
  for (uint32_t i = 0; i < 8; ++i) {
    a.PushBack({i, i});
    capacities.push_back(a.capacity);
  }
  // A full array grows to twice its capacity plus one: 0, 1, 3, 7, 15. The eighth push finds 7 of
  // 7 used and gets 15.
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 3, 3, 7, 7, 7, 7, 15}));
  // A pair from the array's own full block is copied intact.
  PairArray full(2);
  full.PushBack({1, 10});
  full.PushBack({2, 20});
  // The array is full, so this push replaces the block its argument lies in; the pair must be read
  // before the old block goes.
  full.PushBack(full.data[1]);
  EXPECT_EQ(full.data[2].value, 2u);
  EXPECT_EQ(full.data[2].key, 20u);
  SortPair* block = a.data;
  // A request for 4 is below the capacity of 15, so the block is kept.
  EXPECT_EQ(a.Reserve(4, a.count), 1);
  EXPECT_EQ(a.data, block);
  EXPECT_EQ(a.Reserve(0, 0), 1);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.capacity, 0);
  EXPECT_EQ(a.count, 8);
  // Reserve dropped the block but left the count at 8, so the count is reset by hand to agree with
  // it.
  a.count = 0;
}

}  // namespace
}  // namespace game
