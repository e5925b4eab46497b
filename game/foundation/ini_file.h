// game/foundation/ini_file.h: the game's reader of INI-style text files (the firework presets,
// the song definitions). Sections keep the order in which they first appear, keys the order in
// which they are first set; callers read sections by position, so file order is part of the
// contract. Read-only after loading.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <vector>

namespace game {

class IniFile {
 public:
  struct KeyValue {
    std::string key;
    std::string value;
  };
  struct Section {
    std::string name;
    std::vector<KeyValue> keys;
  };

  // Replaces the document with the file's. False when a line does not parse (the document keeps
  // what came before that line). A file that cannot be opened or fully read ends in the
  // disc-error path.
  bool Load(std::string_view path);
  // The line parser of Load, on text already read. Text after the last line feed is not read.
  bool Parse(std::string_view text);

  bool ParseSectionLine(std::string_view line);
  bool ParseKeyValueLine(std::string_view line);
  // Null (and a warning) when a section of that name exists.
  Section* AddSection(std::string_view name);
  // Creates the section when it is missing; replaces the value of a key that exists.
  void AddKeyValue(std::string_view section, std::string_view key, std::string_view value);

  // The value, or null when the section or the key does not exist (names are compared exactly,
  // letter case included). Valid until the document changes.
  const std::string* GetValue(std::string_view section, std::string_view key) const;
  // The name of the section at a position in file order, or null past the last.
  const std::string* GetSectionName(size_t index) const;

  void FreeSections();

  const std::string& currentSection() const { return current_section_; }
  const std::list<Section>& sections() const { return sections_; }

 private:
  Section* FindSection(std::string_view name);

  std::string current_section_;
  std::list<Section> sections_;
};

}  // namespace game
