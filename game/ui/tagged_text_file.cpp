/*
 * Turns a UTF-16 text file into a list of lines that carry a kind. Load reads the whole file into
 * memory, makes sure there is room for the two-byte mark, hands the bytes to ParseTaggedText and
 * then replaces the list and its count together, so the two stay in step.
 */
#include "game/ui/tagged_text_file.h"

#include <string>

#include "game/foundation/data_file.h"
#include "game/foundation/disc_error.h"

namespace game {

std::vector<TaggedLine> ParseTaggedText(std::span<const uint8_t> bytes) {
  std::vector<TaggedLine> lines;
  if (bytes.size() < 2) return lines;
  // The division drops an odd last byte: 7 bytes give (7 - 2) / 2 = 2 units.
  const size_t n = (bytes.size() - 2) / 2;
  const auto unit = [&](size_t i) {
    return static_cast<char16_t>(bytes[2 + 2 * i] | bytes[3 + 2 * i] << 8);
  };
  uint32_t kind = kTaggedLinePlain;
  size_t i = 0;
  while (i < n) {
    switch (unit(i)) {
      case u'H':
        kind = kTaggedLineHeading;
        break;
      case u'T':
        kind = kTaggedLineText;
        break;
      case u'M':
        kind = kTaggedLinePlain;
        break;
      default:
        break;
    }
    size_t end = i + 1;
    while (end < n && unit(end) != u'\r') ++end;
    TaggedLine line;
    line.kind = kind;
    line.text.reserve(end - i - 1);
    // For H, A, B, CR, LF with i = 0, end is 3, the text becomes AB and i moves to 4, then past
    // the LF to 5.
    for (size_t k = i + 1; k < end; ++k) line.text.push_back(unit(k));
    lines.push_back(std::move(line));
    i = end + 1;
    // A lone CR ends its line too; only a LF after it is part of the line end.
    if (i < n && unit(i) == u'\n') ++i;
  }
  return lines;
}

void TaggedTextFile::Load(std::string_view path) {
  DataFile file;  // a missing or unreadable file is fatal
  file.Open(path);
  file.LoadToMemory();
  if (file.size() < 2) {
    DiscErrorLoop("the tagged text file " + std::string(path) + " is shorter than its mark");
  }
  std::vector<uint8_t> bytes(file.size());
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Close();
  lines = ParseTaggedText(bytes);
  lineCount = static_cast<uint32_t>(lines.size());
}

TaggedTextFile& TaggedText() {
  static TaggedTextFile file;
  return file;
}

}  // namespace game
