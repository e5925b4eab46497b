/*
 * Converts packed file records in place by walking a format string, one character per field.
 * FieldSize gives both the step and the kind of swap, so the size check and the conversion loop
 * cannot disagree.
 */
#include "game/foundation/byte_swap.h"

#include <bit>

#include "runtime/memory/endian.h"

namespace game {
namespace {

uint32_t FieldSize(char c) {
  switch (c) {
    case '1':
    case 'B':
    case 'x':
      return 1;
    case '2':
    case 'S':
    case 'W':
      return 2;
    case '4':
    case 'D':
    case 'F':
    case 'L':
      return 4;
    default:
      return 0;
  }
}

// Reverses the bytes of the T at `address`, whatever its alignment.
template <typename T>
void ReverseInPlace(void* address) {
  const T value = loom::memory::LoadOrdered<T, std::endian::native>(address);
  loom::memory::StoreOrdered<T, std::endian::native>(address, loom::memory::ByteSwap(value));
}

}  // namespace

void ByteSwap16InPlace(void* address) { ReverseInPlace<uint16_t>(address); }

void ByteSwap32InPlace(void* address) { ReverseInPlace<uint32_t>(address); }

uint32_t FieldFormatSize(std::string_view format) {
  uint32_t size = 0;
  for (char c : format) size += FieldSize(c);
  return size;
}

bool ByteSwapFields(std::span<uint8_t> records, std::string_view format, uint32_t count) {
  // Computed in 64 bits so a large count cannot wrap: 16 bytes times 0x10000000 records would be 0
  // in 32 bits and pass the check.
  const uint64_t needed = uint64_t{FieldFormatSize(format)} * count;
  if (needed > records.size()) return false;
  uint8_t* p = records.data();
  for (uint32_t i = 0; i < count; ++i) {
    // For "42x" the steps are 4, 2 and 1, so the next record starts at byte 7.
    for (char c : format) {
      const uint32_t size = FieldSize(c);
      if (size == 2) ByteSwap16InPlace(p);
      if (size == 4) ByteSwap32InPlace(p);
      p += size;
    }
  }
  return true;
}

}  // namespace game
