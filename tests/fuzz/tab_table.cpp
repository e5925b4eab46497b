// Feeds arbitrary bytes to the chart table splitter and reads every cell back.
#include "game/gameplay/tab_table.h"

#include <spdlog/spdlog.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    spdlog::set_level(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  // Parse takes a 32-bit size, and this limit leaves room for the terminator: 0xFFFFFFFE + 1 still
  // fits.
  if (size > 0xFFFFFFFEu) return 0;
  auto text = std::make_unique<char[]>(size + 1);
  // An empty input may come with a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (size > 0) std::memcpy(text.get(), data, size);
  text[size] = '\0';
  game::TabTable table;
  table.Parse(std::move(text), static_cast<uint32_t>(size), "fuzz");
  size_t total = 0;
  for (int32_t r = 0; r < table.rows; ++r) {
    for (int32_t c = 0; c < table.columns; ++c) {
      // strlen walks each cell to its terminator, so a cell left unterminated would be read past
      // its end.
      if (const char* cell = table.GetCell(r, c)) total += std::strlen(cell);
    }
  }
  return total > size ? 1 : 0;
}
