// game/render/matrix_array.h: the growable arrays of fixed-size records that the renderer and
// the lit sprites keep: {data, capacity, count}. Reserve never changes the count; the owner sets
// it. An array never holds more records than a 32-bit byte size can count: the console's heap
// cannot give more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "game/foundation/matrix.h"

namespace game {

template <typename Record>
struct RecordArray {
  static_assert(std::is_trivially_copyable_v<Record>);
  static constexpr int64_t kMaxRecords = std::min<int64_t>(
      std::numeric_limits<uint32_t>::max() / sizeof(Record), std::numeric_limits<int32_t>::max());

  Record* data = nullptr;
  int32_t capacity = 0;
  int32_t count = 0;

  RecordArray() = default;
  RecordArray(const RecordArray&) = delete;
  RecordArray& operator=(const RecordArray&) = delete;
  ~RecordArray() { delete[] data; }

  // Grows the block to n records, carrying the first keep records over; never shrinks it. n of
  // 0 or less releases the block. False, with the array unchanged, when the block cannot be
  // had.
  bool Reserve(int32_t n, int32_t keep) {
    if (n == capacity) return true;
    if (n <= 0) {
      delete[] data;
      data = nullptr;
      capacity = n;
      return true;
    }
    if (n < capacity) return true;
    if (n > kMaxRecords) return false;
    Record* block = new (std::nothrow) Record[static_cast<size_t>(n)];
    if (block == nullptr) return false;
    const int32_t carried = std::clamp(keep, 0, std::max(capacity, 0));
    if (carried > 0) std::memcpy(block, data, static_cast<size_t>(carried) * sizeof(Record));
    delete[] data;
    data = block;
    capacity = n;
    return true;
  }

  // Appends a copy of the record (which may lie inside the array). A full array grows to
  // capacity x 2 + 1 records; when that cannot be had the record is dropped and false returned.
  bool PushBack(const Record& record) {
    if (count < capacity) {
      data[count++] = record;
      return true;
    }
    const Record aside = record;
    const int64_t grown = static_cast<int64_t>(std::max(capacity, 0)) * 2 + 1;
    if (grown > kMaxRecords || !Reserve(static_cast<int32_t>(grown), count)) return false;
    data[count++] = aside;
    return true;
  }
};

using MatrixArray = RecordArray<Matrix>;

// Exchanges the three words of two holders; no record is copied or freed.
template <typename Record>
void SwapArrays(RecordArray<Record>& a, RecordArray<Record>& b) {
  if (&a == &b) return;
  std::swap(a.data, b.data);
  std::swap(a.capacity, b.capacity);
  std::swap(a.count, b.count);
}

}  // namespace game
