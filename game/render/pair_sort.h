// game/render/pair_sort.h: the draw lists' sort: a growable array of {value, key} pairs and a
// stable least-significant-byte radix sort by the unsigned key, with a workspace its owner
// keeps so that steady-state sorts allocate nothing. The scene passes and the UI's
// leaderboard rows use it.
#pragma once

#include <array>
#include <cstdint>

namespace game {

struct SortPair {
  uint32_t value = 0;  // carried along, never compared
  uint32_t key = 0;
};
static_assert(sizeof(SortPair) == 8);

struct PairArray {
  SortPair* data = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;

  explicit PairArray(int32_t initialCapacity = 0);
  ~PairArray() { delete[] data; }
  PairArray(const PairArray&) = delete;
  PairArray& operator=(const PairArray&) = delete;

  // Grows the block to n pairs keeping the first keep; never shrinks it; n of 0 or less frees
  // it. 0, with the array unchanged, when the block cannot be had. The count is the caller's.
  int32_t Reserve(int32_t n, int32_t keep);
  // Appends a copy (the pair may lie in the array's own block); dropped when growth fails.
  void PushBack(const SortPair& pair);
};

// Exchanges the three fields of two arrays, blocks included.
void SwapGrowableArrays(PairArray& a, PairArray& b);

struct RadixSortWorkspace {
  std::array<std::array<uint32_t, 256>, 4> counts{};
  std::array<SortPair*, 256> cursors{};
  PairArray scratch;
};

// Ascending by key, equal keys in their previous order; a byte every key shares is skipped.
void RadixSortPairs(RadixSortWorkspace& workspace, PairArray& array);

}  // namespace game
