// game/render/matrix_array.h: the growable array of 64-byte records (matrices, or records of a
// matrix's size) that the renderer and the lit sprites keep: {data, capacity, count}. Reserve
// never changes the count; the owner sets it.
#pragma once

#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

struct MatrixArray {
  Matrix* data = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;

  MatrixArray() = default;
  MatrixArray(const MatrixArray&) = delete;
  MatrixArray& operator=(const MatrixArray&) = delete;
  ~MatrixArray() { delete[] data; }

  // Grows the block to n records, carrying the first keep records over; never shrinks it. n of
  // 0 or less releases the block. False, with the array unchanged, when the block cannot be
  // had.
  bool Reserve(int32_t n, int32_t keep);
};

// Exchanges the three words of two holders; no record is copied or freed.
void SwapArrays(MatrixArray& a, MatrixArray& b);

}  // namespace game
