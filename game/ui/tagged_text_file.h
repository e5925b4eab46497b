// game/ui/tagged_text_file.h: the list of tagged text lines (headings, names, plain lines) the
// scrolling text element draws, loaded once at UI start-up from a UTF-16 little-endian file whose
// every line begins with its tag character.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// Line kinds by their tag: 'M' 0, 'H' 1, 'T' 2.
constexpr uint32_t kTaggedLinePlain = 0;
constexpr uint32_t kTaggedLineHeading = 1;
constexpr uint32_t kTaggedLineText = 2;

struct TaggedLine {
  uint32_t kind = kTaggedLinePlain;
  std::u16string text;  // without the tag and the line end
};

// The lines of a file's bytes: a 2-byte mark (not checked), then UTF-16 little-endian units (an
// odd last byte is not used). A line ends at CR, and a LF right after it belongs to that end. A
// line whose first unit is no tag keeps the kind of the line before (plain for the first line)
// and drops that unit like a tag.
std::vector<TaggedLine> ParseTaggedText(std::span<const uint8_t> bytes);

class TaggedTextFile {
 public:
  // Builds the list from the file at `path`; a file that cannot be read, or one too short to
  // hold its mark, is a damaged disc.
  void Load(std::string_view path);

  uint32_t lineCount = 0;
  std::vector<TaggedLine> lines;
};

// g_taggedTextFile.
TaggedTextFile& TaggedText();

}  // namespace game
