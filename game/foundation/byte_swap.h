// game/foundation/byte_swap.h: in-place conversion of file records from console byte order,
// driven by a field-format string.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace game {

void ByteSwap16InPlace(void* address);
void ByteSwap32InPlace(void* address);

// The bytes one record of `format` covers: '1', 'B', 'x' one byte (kept); '2', 'S', 'W' two
// bytes (exchanged); '4', 'D', 'F', 'L' four bytes (reversed); any other character none.
uint32_t FieldFormatSize(std::string_view format);

// Converts `count` records laid back to back at the start of `records`. False, with nothing
// changed, when they do not fit in `records`.
bool ByteSwapFields(std::span<uint8_t> records, std::string_view format, uint32_t count);

}  // namespace game
