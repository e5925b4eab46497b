// game/ui/tagged_text_file.h: the list of tagged text lines (headings, texts) the scrolling text
// element draws, loaded once at UI start-up.
#pragma once

#include <cstdint>
#include <string_view>

namespace game {

class TaggedTextFile {
 public:
  // Builds the list from the UTF-16 file at `path`.
  void Load(std::string_view path);

  uint32_t lineCount = 0;
};

// g_taggedTextFile.
TaggedTextFile& TaggedText();

}  // namespace game
