/*
 * Resizes and exchanges matrix arrays, each of which owns its heap block.
 */
#include "game/render/matrix_array.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace game {
namespace {
// More records than a 32-bit heap can hold: asked for, the heap refuses.
constexpr int32_t kMaxRecords = 0x3FFFFFF;
}  // namespace

bool MatrixArray::Reserve(int32_t n, int32_t keep) {
  if (n == capacity) return true;
  if (n <= 0) {
    delete[] data;
    data = nullptr;
    capacity = n;
    return true;
  }
  if (n < capacity) return true;
  if (n > kMaxRecords) return false;
  // The new block is allocated before the old one is freed, so a failure loses nothing.
  Matrix* block = new (std::nothrow) Matrix[static_cast<size_t>(n)];
  if (block == nullptr) return false;
  // Never copies more than the old block holds: keep 10 with capacity 4 carries 4, and a negative
  // capacity counts as 0.
  const int32_t carried = std::clamp(keep, 0, std::max(capacity, 0));
  if (carried > 0) std::memcpy(block, data, static_cast<size_t>(carried) * sizeof(Matrix));
  delete[] data;
  data = block;
  capacity = n;
  return true;
}

void SwapArrays(MatrixArray& a, MatrixArray& b) {
  if (&a == &b) return;
  std::swap(a.data, b.data);
  std::swap(a.capacity, b.capacity);
  std::swap(a.count, b.count);
}

}  // namespace game
