// The credits file comes from the disc: any bytes must parse into lines whose texts hold only
// units of the file, with a known kind, without reading past the buffer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "game/ui/tagged_text_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<game::TaggedLine> lines =
      game::ParseTaggedText(std::span<const uint8_t>(data, size));
  const size_t units = size < 2 ? 0 : (size - 2) / 2;
  size_t text = 0;
  for (const game::TaggedLine& line : lines) {
    if (line.kind > game::kTaggedLineText) __builtin_trap();
    text += line.text.size() + 1;  // the tag, or the line end, takes a unit too
  }
  if (text > units + 1 || lines.size() > units) __builtin_trap();
  return 0;
}
