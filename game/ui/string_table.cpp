#include "game/ui/string_table.h"

#include <cstdio>
#include <lua.hpp>
#include <string>
#include <vector>

#include "game/foundation/data_file.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/game_files.h"
#include "game/module_data.h"
#include "game/ui/wide_text.h"
#include "runtime/kernel/system_api.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

constexpr char16_t kEndUnit = 0xFFFF;

// Every table operation holds the UI's lock, so a reload on the background job never runs
// beside the frame's layout.
class TableLock {
 public:
  TableLock() { UICriticalSection().Enter(); }
  ~TableLock() { UICriticalSection().Leave(); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  // A missing file, or something other than a file in its place, is fatal: the disc-error screen
  // names the path too, but this line says it was a language file.
  if (GameFiles().Open(path, FileOpenMode::kRead) == nullptr) {
    LOOM_LOG_ERROR("game", "Language file {} cannot be read; the game has no texts without it",
                   path);
    DiscErrorLoop(path);
  }
  DataFile file;  // so is one whose read fails
  file.Open(path);
  file.LoadToMemory();
  std::vector<uint8_t> bytes(file.size());
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Close();
  return bytes;
}

// What keeps a language file's bytes from being the UTF-16 text the table reads, or null.
const char* LanguageFileProblem(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return "is empty";
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    return "has no UTF-16 byte-order mark (it is not a language file's text)";
  }
  if (bytes.size() % 2 != 0) return "has an odd number of bytes (its text is cut)";
  return nullptr;
}

// Names a file the table could not use, with how many texts it gave; a file of the game's own
// that gave none leaves every menu without text, which is said too.
void ReportLanguageFile(const std::string& path, std::span<const uint8_t> bytes, uint32_t texts,
                        bool ownTexts) {
  const char* problem = LanguageFileProblem(bytes);
  if (problem == nullptr && ownTexts && texts == 0) problem = "holds no line the table can read";
  if (problem == nullptr) return;
  LOOM_LOG_WARN("game", "Language file {} {}; {} texts were read from it{}", path, problem, texts,
                ownTexts && texts == 0 ? ", so the menus show no text" : "");
}

std::string FormatPath(const std::string& pattern, std::initializer_list<std::string_view> values) {
  // The patterns hold only %s and %d conversions; the values, numbers already written out, fill
  // them in order.
  std::string out;
  auto next = values.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() &&
        (pattern[i + 1] == 's' || pattern[i + 1] == 'd') && next != values.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out.substr(0, 255);
}

// Units of the file in console order; past the end every read gives 0xFFFF.
class UnitReader {
 public:
  explicit UnitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  char16_t Next() {
    if (at_ + 2 > bytes_.size()) {
      at_ = bytes_.size();
      return kEndUnit;
    }
    const auto unit = static_cast<char16_t>(bytes_[at_] | bytes_[at_ + 1] << 8);
    at_ += 2;
    return unit;
  }
  bool AtEnd() const { return at_ >= bytes_.size(); }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace

loom::kernel::CriticalSection& UICriticalSection() {
  static loom::kernel::CriticalSection section;
  return section;
}

const std::string& GetLanguageName() {
  const uint32_t language = loom::kernel::XGetLanguage();
  const auto& names = md::Data().kLanguageNames;
  return language - 3u < 4u ? names[language - 2u] : names[0];
}

void StringTable::Load(lua_State* state) {
  TableLock lock;
  count_ = 0;
  const std::string path = FormatPath(md::Data().kStringTablePath, {GetLanguageName()});
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  script_state_ = state;
  // Before the scripts have a state the texts still load; only UIText waits for one.
  if (state == nullptr) {
    Parse(nullptr, bytes);
  } else {
    lua_createtable(state, 0, 0);
    lua_pushvalue(state, -1);
    lua_setglobal(state, md::Data().kUITextTable.c_str());
    Parse(state, bytes);
    lua_settop(state, -2);
  }
  ReportLanguageFile(path, bytes, count_, /*ownTexts=*/true);
}

void StringTable::LoadExtraFile(lua_State* state, int32_t first, std::string_view second) {
  TableLock lock;
  const std::string path = ExtraFilePath(first, second);
  const std::vector<uint8_t> bytes = ReadWholeFile(path);
  const uint32_t before = count_;
  if (state == nullptr) {
    Parse(nullptr, bytes);
  } else {
    lua_getglobal(state, md::Data().kUITextTable.c_str());
    Parse(state, bytes);
    lua_pop(state, 1);
  }
  ReportLanguageFile(path, bytes, count_ - before, /*ownTexts=*/false);
}

std::string StringTable::ExtraFilePath(int32_t first, std::string_view second) {
  return FormatPath(md::Data().kExtraStringFileFormat,
                    {second, GetLanguageName(), std::to_string(first)});
}

void StringTable::Parse(lua_State* state, std::span<const uint8_t> bytes) {
  TableLock lock;
  UnitReader in(bytes);
  in.Next();  // the byte-order mark
  char16_t c = in.Next();
  for (;;) {
    std::u16string key;
    bool ignoreRest = false;
    while (c != u'=') {
      if (in.AtEnd()) return;  // a line cut by the end of the file is dropped
      if (!ignoreRest && key.size() < kStringKeyUnits) key.push_back(c);
      c = in.Next();
      if (c == u' ') ignoreRest = true;
      if (c < 0x20) return;  // a line without "=" ends the table
    }
    c = in.Next();
    while (c == u' ') c = in.Next();
    std::u16string value;
    if (c != u'\n') {
      for (;;) {
        if (c == u'\r' || c == kEndUnit) break;
        if (in.AtEnd()) return;
        // Values longer than the text buffer keep their first 999 units; the rest is skipped.
        if (value.size() < kStringValueUnits) value.push_back(c);
        c = in.Next();
        if (c == u'\n') break;
      }
    }
    if (count_ >= kStringTableSize) {
      LOOM_LOG_WARN("game", "string table full at {} texts: further lines are not read",
                    kStringTableSize);
      return;
    }
    const std::string narrowKey = NarrowUtf8(key).substr(0, 999);
    if (state != nullptr) {
      lua_pushlstring(state, narrowKey.data(), narrowKey.size());
      lua_pushnumber(state, count_);
      lua_rawset(state, -3);
    }
    // A CR is followed by its LF; a bare LF already ended the line and the next unit starts the
    // next one.
    const char16_t after = c == u'\n' ? u'\n' : in.Next();
    auto text = std::make_unique<char16_t[]>(value.size() + 1);
    value.copy(text.get(), value.size());
    strings_[count_++] = std::move(text);
    if (after == kEndUnit || in.AtEnd()) return;
    c = in.Next();
  }
}

void StringTable::Clear() {
  TableLock lock;
  for (uint32_t id = 0; id < count_; ++id) strings_[id].reset();
  // Nothing is left to give: every id now reads the fallback until the next load.
  count_ = 0;
}

std::u16string_view StringTable::Get(int32_t id, std::u16string_view fallback) const {
  TableLock lock;
  if (static_cast<uint32_t>(id) >= count_) return fallback;
  return strings_[static_cast<uint32_t>(id)].get();
}

const char16_t* StringTable::GetTerminated(int32_t id) const {
  TableLock lock;
  if (static_cast<uint32_t>(id) >= count_) return md::Data().kStringFallback.c_str();
  return strings_[static_cast<uint32_t>(id)].get();
}

uint32_t StringTable::count() const {
  TableLock lock;
  return count_;
}

StringTable& Strings() {
  static StringTable table;
  return table;
}

}  // namespace game
