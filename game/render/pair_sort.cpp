/*
 * Sorts {value, key} pairs with up to four counting passes, one for each key byte from lowest to
 * highest, moving the pairs between the caller's array and the workspace's scratch array. Both
 * arrays trade blocks after a pass, so the result always ends in the caller's array, though
 * perhaps in a different block: pointers into it do not survive a sort.
 */
#include "game/render/pair_sort.h"

#include <cstring>
#include <new>
#include <utility>

namespace game {

PairArray::PairArray(int32_t initialCapacity) : capacity(initialCapacity) {
  if (initialCapacity > 0) data = new (std::nothrow) SortPair[size_t(initialCapacity)];
}

int32_t PairArray::Reserve(int32_t n, int32_t keep) {
  if (n == capacity) return 1;
  if (n <= 0) {
    delete[] data;
    data = nullptr;
    capacity = n;
    return 1;
  }
  if (n < capacity) return 1;
  auto* block = new (std::nothrow) SortPair[size_t(n)];
  if (block == nullptr) return 0;
  if (keep > 0 && data != nullptr) std::memcpy(block, data, size_t(keep) * sizeof(SortPair));
  delete[] data;
  data = block;
  capacity = n;
  return 1;
}

void PairArray::PushBack(const SortPair& pair) {
  if (count == capacity) {
    // Reserve frees the old block, which may hold the pair itself, so it is copied first. Capacity
    // grows 0, 1, 3, 7.
    const SortPair copy = pair;
    if (Reserve(2 * count + 1, count) == 0) return;
    data[count++] = copy;
    return;
  }
  data[count++] = pair;
}

void SwapGrowableArrays(PairArray& a, PairArray& b) {
  std::swap(a.data, b.data);
  std::swap(a.capacity, b.capacity);
  std::swap(a.count, b.count);
}

void RadixSortPairs(RadixSortWorkspace& w, PairArray& a) {
  const int32_t n = a.count;
  if (n <= 0) return;
  for (auto& table : w.counts) table.fill(0);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t key = a.data[i].key;
    // One scan fills all four tables. They stay valid through the passes, which reorder pairs but
    // never change a key.
    for (uint32_t b = 0; b < 4; ++b) ++w.counts[b][(key >> (8 * b)) & 0xFF];
  }
  if (w.scratch.count < n) w.scratch.Reserve(n, w.scratch.count);
  if (w.scratch.capacity < n) return;  // no room for the passes: the order stays
  w.scratch.count = n;
  for (uint32_t b = 0; b < 4; ++b) {
    const uint32_t shift = 8 * b;
    const auto& counts = w.counts[b];
    // If the first pair's byte value was counted n times, all keys share it and the pass would
    // change nothing.
    if (counts[(a.data[0].key >> shift) & 0xFF] == uint32_t(n)) continue;
    w.cursors[0] = w.scratch.data;
    // Each cursor starts where the smaller byte values end: counts of 2, 0, 3 give starts 0, 2, 2.
    for (size_t k = 1; k < 256; ++k) w.cursors[k] = w.cursors[k - 1] + counts[k - 1];
    // Reading front to back keeps equal bytes in order, which the later passes rely on.
    for (int32_t i = 0; i < n; ++i) *w.cursors[(a.data[i].key >> shift) & 0xFF]++ = a.data[i];
    SwapGrowableArrays(a, w.scratch);
  }
}

}  // namespace game
