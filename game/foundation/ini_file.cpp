/*
 * Reads INI-style text into an ordered list of sections with their keys, and answers lookups on
 * it. Load takes in a whole file and passes it to Parse, which cuts it into lines and sends each
 * to the section parser or the key parser. The two work together through current_section_: a
 * section line sets it, and the key lines after it are stored under that name. The first line that
 * fails ends the parse. The sets of blanks and terminators come from the module data.
 */
#include "game/foundation/ini_file.h"

#include <algorithm>

#include "game/foundation/crt.h"
#include "game/foundation/data_file.h"
#include "game/module_data.h"
#include "runtime/logging/logging.h"

namespace game {

bool IniFile::Load(std::string_view path) {
  FreeSections();
  std::string text;
  {
    DataFile file;
    file.Open(path);
    text.assign(file.size(), '\0');
    file.Read(text.data(), file.size());
    file.Close();
  }
  // A NUL byte ends the text.
  text.resize(std::min(text.size(), text.find('\0')));
  return Parse(text);
}

// Adds to what the document already holds; Load is the caller that empties it first.
bool IniFile::Parse(std::string_view text) {
  const std::string_view skip = md::Data().kIniLineStartSkipSet;
  size_t position = 0;
  for (;;) {
    const size_t start = std::min(text.find_first_not_of(skip, position), text.size());
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // A failed line returns without this, so current_section_ then still names the last section
      // opened.
      current_section_.clear();
      return true;
    }
    const std::string_view line = text.substr(start, end - start);
    bool parsed = true;
    if (!line.empty() && line[0] == '#') {
      // a comment
    } else if (!line.empty() && line[0] == '[') {
      parsed = ParseSectionLine(line);
    } else {
      parsed = ParseKeyValueLine(line);
    }
    if (!parsed) return false;
    // The next pass starts on the line feed itself and counts on the skip set to step over it: an
    // empty line would reach ParseKeyValueLine, which rejects it.
    position = end;
  }
}

bool IniFile::ParseSectionLine(std::string_view line) {
  const auto& md = md::Data();
  const std::string_view openSet = md.kIniSectionOpen;
  const std::string_view closeSet = md.kIniSectionClose;
  if (openSet.empty() || closeSet.empty()) return false;
  const size_t open = line.find(openSet[0]);
  if (open == std::string_view::npos) return false;
  const size_t close = line.find(closeSet[0], open + 1);
  if (close == std::string_view::npos) return false;
  const std::string_view name = line.substr(open + 1, close - open - 1);
  // A repeated section name is a parse failure, so it ends the whole parse and not just this line.
  if (AddSection(name) == nullptr) return false;
  current_section_.assign(name);
  return true;
}

bool IniFile::ParseKeyValueLine(std::string_view line) {
  const auto& md = md::Data();
  const std::string_view blanks = md.kIniBlankSet;
  const size_t keyStart = line.find_first_not_of(blanks);
  if (keyStart == std::string_view::npos) return false;
  const size_t keyEnd = std::min(line.find_first_of(md.kIniKeyTerminators, keyStart), line.size());
  // Text between the end of the key and the next '=' is passed over.
  const size_t equals = line.find('=', keyEnd);
  if (equals == std::string_view::npos) return false;

  // Nothing but blanks after '=' is an empty value.
  const size_t valueStart = std::min(line.find_first_not_of(blanks, equals + 1), line.size());
  size_t valueEnd;
  if (valueStart < line.size() && line[valueStart] == '"') {
    const size_t closing = line.find('"', valueStart + 1);
    // A quoted value runs to its closing quote, so it may contain value terminators: "a b"
    // followed by more text gives a b. Without a closing quote it takes the rest of the line and
    // keeps its opening quote.
    valueEnd = closing == std::string_view::npos ? line.size() : closing + 1;
  } else {
    valueEnd = std::min(line.find_first_of(md.kIniValueTerminators, valueStart), line.size());
  }
  std::string_view value = line.substr(valueStart, valueEnd - valueStart);
  if (!value.empty() && value.front() == '"' && value.back() == '"') {
    // A lone quote is both front and back of the value, and reads as empty.
    value = value.size() == 1 ? std::string_view{} : value.substr(1, value.size() - 2);
  }
  // Keys ahead of the first section line go to a section with an empty name.
  AddKeyValue(current_section_, line.substr(keyStart, keyEnd - keyStart), value);
  return true;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  for (Section& section : sections_) {
    if (section.name == name) return &section;
  }
  return nullptr;
}

IniFile::Section* IniFile::AddSection(std::string_view name) {
  if (FindSection(name) != nullptr) {
    // The warning is a formatted print of the game's; its line end is the log line's own.
    std::string warning = FormatOneString(md::Data().kIniDuplicateSectionFormat, name);
    while (!warning.empty() && warning.back() == '\n') warning.pop_back();
    LOOM_LOG_WARN("core", "{}", warning);
    return nullptr;
  }
  // A list does not move its elements, so this pointer survives later additions, until
  // FreeSections.
  return &sections_.emplace_back(Section{std::string(name), {}});
}

void IniFile::AddKeyValue(std::string_view sectionName, std::string_view key,
                          std::string_view value) {
  Section* section = FindSection(sectionName);
  // AddSection returns null only for a name that exists, which the search has just ruled out.
  if (section == nullptr) section = AddSection(sectionName);
  for (KeyValue& entry : section->keys) {
    if (entry.key == key) {
      // A repeated key keeps its first position and takes the last value: a=1, b=2, a=3 leaves
      // a=3, b=2.
      entry.value.assign(value);
      return;
    }
  }
  section->keys.push_back(KeyValue{std::string(key), std::string(value)});
}

const std::string* IniFile::GetValue(std::string_view section, std::string_view key) const {
  for (const Section& s : sections_) {
    if (s.name != section) continue;
    for (const KeyValue& entry : s.keys) {
      if (entry.key == key) return &entry.value;
    }
  }
  return nullptr;
}

const std::string* IniFile::GetSectionName(size_t index) const {
  for (const Section& section : sections_) {
    // Counts down along the list: index 2 is compared as 2, 1, 0 and stops at the third section.
    if (index-- == 0) return &section.name;
  }
  return nullptr;
}

void IniFile::FreeSections() {
  sections_.clear();
  current_section_.clear();
}

}  // namespace game
