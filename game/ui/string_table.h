// game/ui/string_table.h: the per-language table of UI texts. A text's id is the position of its
// line in the language file; the script table UIText maps every key to its id.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/kernel/critical_section.h"

struct lua_State;

namespace game {

constexpr uint32_t kStringTableSize = 1000;
constexpr size_t kStringKeyUnits = 200;
constexpr size_t kStringValueUnits = 999;

class StringTable {
 public:
  // Reads the language file of the console's language (fatal, with an error line naming it, when
  // it is missing or not a file) and makes the global UIText anew. A file that is empty, has no
  // byte-order mark or an odd size, or gives no text, is named in a warning.
  void Load(lua_State* state);
  // Adds the lines of a song-pack group's file (its folder `second`, the language and the group
  // id `first` make its path) after the current ids; UIText gains their keys. Fatal when it is
  // missing (the song pack checks first); an empty, unmarked or odd-sized one is named.
  void LoadExtraFile(lua_State* state, int32_t first, std::string_view second);
  // The path LoadExtraFile reads.
  static std::string ExtraFilePath(int32_t first, std::string_view second);
  // Reads the lines of a file's bytes (UTF-16 little-endian after a byte-order mark) into the
  // next ids; the table on top of the stack (UIText) gets their keys.
  void Parse(lua_State* state, std::span<const uint8_t> bytes);
  void Clear();
  // The text of an id; `fallback` (empty by default) for an id not given.
  std::u16string_view Get(int32_t id, std::u16string_view fallback = {}) const;
  // The same as a terminated text, an empty one for an id not given.
  const char16_t* GetTerminated(int32_t id) const;
  uint32_t count() const;

 private:
  std::array<std::unique_ptr<char16_t[]>, kStringTableSize> strings_;
  lua_State* script_state_ = nullptr;
  uint32_t count_ = 0;
};

// g_stringTable.
StringTable& Strings();
// g_uiCriticalSection: recursive; the UI frame holds it, and every table operation takes it, so
// a load on the background job never races the frame's text layout.
loom::kernel::CriticalSection& UICriticalSection();

// The language's name in the file names, from the console's language setting.
const std::string& GetLanguageName();

}  // namespace game
