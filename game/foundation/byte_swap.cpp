#include "game/foundation/byte_swap.h"

#include <algorithm>
#include <utility>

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

}  // namespace

void ByteSwap16InPlace(void* address) {
  auto* b = static_cast<uint8_t*>(address);
  std::swap(b[0], b[1]);
}

void ByteSwap32InPlace(void* address) {
  auto* b = static_cast<uint8_t*>(address);
  std::reverse(b, b + 4);
}

uint32_t FieldFormatSize(std::string_view format) {
  uint32_t size = 0;
  for (char c : format) size += FieldSize(c);
  return size;
}

bool ByteSwapFields(std::span<uint8_t> records, std::string_view format, uint32_t count) {
  const uint64_t needed = uint64_t{FieldFormatSize(format)} * count;
  if (needed > records.size()) return false;
  uint8_t* p = records.data();
  for (uint32_t i = 0; i < count; ++i) {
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
