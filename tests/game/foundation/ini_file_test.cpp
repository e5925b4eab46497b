/*
 * Checks the INI reader at three levels: Parse on text in memory, the lookup and add methods on
 * the resulting document, and Load through the in-memory game files. Most parse results are
 * compared through Dump, which flattens a document into rows in list order. Exact tables cover the
 * accepted and rejected forms, while malformed input is held to general properties instead. A
 * parse that fails keeps what it read before the bad line, and several tests depend on that.
 */
#include "game/foundation/ini_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "game/module_data.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"

namespace game {
namespace {

using testing::MemoryGameFiles;

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }

  // The document as (section, key, value) triples in list order.
  static std::vector<std::vector<std::string>> Dump(const IniFile& ini) {
    std::vector<std::vector<std::string>> out;
    for (const auto& section : ini.sections()) {
      // A section without keys gives a row with its name alone; without that row an empty section
      // would vanish from the comparison.
      if (section.keys.empty()) out.push_back({section.name});
      for (const auto& kv : section.keys) out.push_back({section.name, kv.key, kv.value});
    }
    return out;
  }

  MemoryGameFiles files_;
};

using IniRows = std::vector<std::vector<std::string>>;

// Rows are compared for failing texts as well: they hold what stood before the offending line, and
// nothing after it is read. An empty line, with or without a carriage return, is skipped, but a
// line of spaces counts as one without an equals sign and fails.
TEST_F(IniFileTest, ParsesDocuments) {
  const struct {
    const char* name;
    std::string text;
    bool ok;
    IniRows rows;
  } cases[] = {
      {"sections and keys in file order",
       "[B]\nz = 1\na = 2\n[A]\nm = 3\n",
       true,
       {{"B", "z", "1"}, {"B", "a", "2"}, {"A", "m", "3"}}},
      {"windows line ends",
       "[S]\r\nk = v\r\n\r\nj = w\r\n",
       true,
       {{"S", "k", "v"}, {"S", "j", "w"}}},
      {"text after the last line feed is not read", "[S]\nk = v\nj = w", true, {{"S", "k", "v"}}},
      {"no line feed at all", "[S]\nk", true, {{"S"}}},
      {"nothing", "", true, {}},
      {"comment lines", "# top\n[S]\n#k = v\nj = w\n", true, {{"S", "j", "w"}}},
      {"a '#' later in a line is ordinary text", "[S]\na#b = 1\n", true, {{"S", "a#b", "1"}}},
      {"keys before the first section",
       "k = v\n[S]\nj = w\n",
       true,
       {{"", "k", "v"}, {"S", "j", "w"}}},
      {"a repeated key replaces the value and keeps its place",
       "[S]\na = 1\nb = 2\na = 3\n",
       true,
       {{"S", "a", "3"}, {"S", "b", "2"}}},
      {"quoted value keeps blanks, = and terminators",
       "[S]\nk = \"a b=c$d\"\n",
       true,
       {{"S", "k", "a b=c$d"}}},
      {"two quotes give an empty value", "[S]\nk = \"\"\n", true, {{"S", "k", ""}}},
      {"a lone quote gives an empty value", "[S]\nk = \"\n", true, {{"S", "k", ""}}},
      {"unclosed quote keeps its opening quote",
       "[S]\nk = \"abc def\n",
       true,
       {{"S", "k", "\"abc def"}}},
      {"unquoted value ends at a terminator", "[S]\nk = two$words\n", true, {{"S", "k", "two"}}},
      {"terminator right after the blanks gives an empty value",
       "[S]\nk = $x\n",
       true,
       {{"S", "k", ""}}},
      {"nothing after = gives an empty value", "[S]\nk =   \n", true, {{"S", "k", ""}}},
      {"key ends at a key terminator", "[S]\n  key\t= v\n", true, {{"S", "key", "v"}}},
      {"section name is not trimmed", "[ S ]\nk = v\n", true, {{" S ", "k", "v"}}},
      {"text around the brackets", "[S] trailing\nk=v\n", true, {{"S", "k", "v"}}},
      {"empty section name", "[]\nk = v\n", true, {{"", "k", "v"}}},
      {"empty sections stay", "[A]\n[B]\n", true, {{"A"}, {"B"}}},
      {"a line without = fails", "[S]\nk = v\nplain text\nj = w\n", false, {{"S", "k", "v"}}},
      {"a blank line of spaces fails", "[S]\n   \nk = v\n", false, {{"S"}}},
      {"an unclosed section fails", "[S]\nk = v\n[T\nj = w\n", false, {{"S", "k", "v"}}},
      {"a duplicate section fails",
       "[S]\nk = v\n[T]\n[S]\nj = w\n",
       false,
       {{"S", "k", "v"}, {"T"}}},
      {"sections differing in case are different", "[s]\n[S]\n", true, {{"s"}, {"S"}}},
      {"= inside the key's line after a blank", "[S]\nk x = v\n", true, {{"S", "k", "v"}}},
  };
  // '$' stands for a printable value terminator of the module's set.
  const std::string& terminators = md::Data().kIniValueTerminators;
  // Space, tab and carriage return are passed over because they would be hard to tell from the
  // blanks around a value; the cases need a terminator that is visible inside a word.
  const size_t printable = terminators.find_first_not_of(" \t\r");
  ASSERT_NE(printable, std::string::npos);
  const auto withTerminator = [&](std::string text) {
    for (char& c : text) c = c == '$' ? terminators[printable] : c;
    return text;
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    IniFile ini;
    EXPECT_EQ(ini.Parse(withTerminator(tc.text)), tc.ok);
    IniRows rows = tc.rows;
    for (auto& row : rows) {
      // The expected cells need the same replacement, since a quoted value keeps the terminator as
      // ordinary text.
      for (auto& cell : row) cell = withTerminator(cell);
    }
    EXPECT_EQ(Dump(ini), rows);
  }
}

TEST_F(IniFileTest, LookupsAreExactAndByPosition) {
  IniFile ini;
  ASSERT_TRUE(ini.Parse("[Alpha]\nKey = 1\n[Beta]\nKey = 2\n"));
  ASSERT_NE(ini.GetValue("Beta", "Key"), nullptr);
  EXPECT_EQ(*ini.GetValue("Beta", "Key"), "2");
  EXPECT_EQ(ini.GetValue("beta", "Key"), nullptr);
  EXPECT_EQ(ini.GetValue("Beta", "key"), nullptr);
  EXPECT_EQ(ini.GetValue("Gamma", "Key"), nullptr);
  // A key that is merely the beginning of a stored one doesn't match.
  EXPECT_EQ(ini.GetValue("Alpha", "Ke"), nullptr);
  EXPECT_EQ(*ini.GetSectionName(0), "Alpha");
  EXPECT_EQ(*ini.GetSectionName(1), "Beta");
  // A position past the last section gives null, so a caller can count up until then.
  EXPECT_EQ(ini.GetSectionName(2), nullptr);
  EXPECT_EQ(ini.currentSection(), "");  // emptied once the whole text is read
}

TEST_F(IniFileTest, FailedParseKeepsTheCurrentSection) {
  IniFile ini;
  EXPECT_FALSE(ini.Parse("[S]\nbroken\n"));
  // The name of the section being read is left in place when a line fails, which shows where the
  // parse stopped.
  EXPECT_EQ(ini.currentSection(), "S");
}

TEST_F(IniFileTest, AddKeyValueStoresTextUnchanged) {
  IniFile ini;
  // The section is created on demand. Neither the blanks around the key nor the quotes are
  // removed, as that is the work of Parse.
  ini.AddKeyValue("New", " spaced key ", "\"quoted\"");
  ASSERT_NE(ini.GetValue("New", " spaced key "), nullptr);
  EXPECT_EQ(*ini.GetValue("New", " spaced key "), "\"quoted\"");
  // Null reports that the name is taken, the same condition that makes a repeated section fail a
  // parse.
  EXPECT_EQ(ini.AddSection("New"), nullptr);
  EXPECT_NE(ini.AddSection("Newer"), nullptr);
}

TEST_F(IniFileTest, LoadReplacesContentAndStopsAtNul) {
  files_.Add("game:\\a.ini", "[A]\nk = 1\n");
  // The NUL is appended as a char because a string literal would end at it. Section C follows it
  // and must not appear in the result.
  files_.Add("game:\\b.ini", std::string("[B]\nk = 2\n") + '\0' + "[C]\nk = 3\n");
  IniFile ini;
  ASSERT_TRUE(ini.Load("game:\\a.ini"));
  ASSERT_TRUE(ini.Load("game:\\b.ini"));
  // Section A is gone too, so the second load did not add to the first.
  EXPECT_EQ(Dump(ini), (IniRows{{"B", "k", "2"}}));
  ini.FreeSections();
  EXPECT_TRUE(ini.sections().empty());
}

TEST_F(IniFileTest, UnreadableFileEndsInDiscError) {
  // This file is found but gives fewer bytes than its size, which has to end like a missing file
  // and not as a shortened document.
  files_.Add("game:\\short.ini", "[A]\nk = 1\n", {.shortReadBy = 3});
  IniFile ini;
  EXPECT_DISC_ERROR(ini.Load("game:\\none.ini"), "none\\.ini");
  EXPECT_DISC_ERROR(ini.Load("game:\\short.ini"), "short\\.ini");
}

TEST_F(IniFileTest, MalformedInputIsReadOnlyFromWhatItSays) {
  // Inputs with NUL bytes in the middle are built with an explicit length, as 12 for the last one,
  // so that the text isn't cut at the first NUL.
  const std::string inputs[] = {
      std::string("\0\0\0\n", 4),
      "[",
      "[\n",
      "]\n[\n",
      "=\n",
      "\"\n",
      "\n\n\n",
      "[a]b]c]\n=\"=\"\"\n",
      std::string(100000, '['),
      std::string(1000, '\n') + "[x]\n",
      "\xFF\xFE\x00\x01\n",
      "[a]\nk=1\n[a]\nk=2\n",
      "[a\nk=1\n",
      "k = \"open\n[b]\nv=\"\n",
      "[s]\n\tk\t=\t;\nk2=\"a;b\"#c\nk=again\n",
      "[]\n=\n[ ]\n \t=\t\n",
      std::string("[n\0l]\nk\0=v\0\n", 12),
  };
  for (const std::string& input : inputs) {
    // The trace is cut to 40 characters because one input is 100000 long, and PrintToString makes
    // unprintable bytes readable.
    SCOPED_TRACE(::testing::PrintToString(input.substr(0, 40)));
    IniFile ini;
    const bool parsed = ini.Parse(input);
    // Every name and value the reader keeps is text of the input's, on one line of it.
    for (const auto& section : ini.sections()) {
      // An empty name passes too, since find reports an empty string at position 0.
      EXPECT_NE(input.find(section.name), std::string::npos) << section.name;
      EXPECT_EQ(section.name.find('\n'), std::string::npos);
      std::vector<std::string> keys;
      for (const auto& kv : section.keys) {
        EXPECT_NE(input.find(kv.key), std::string::npos) << kv.key;
        EXPECT_NE(input.find(kv.value), std::string::npos) << kv.value;
        EXPECT_EQ((kv.key + kv.value).find('\n'), std::string::npos);
        // Looking each key up again ties the lookup to the list: if a section or key were stored
        // twice, the lookup could return the value of the other one.
        const std::string* read = ini.GetValue(section.name, kv.key);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*read, kv.value);
        keys.push_back(kv.key);
      }
      // Sorting a copy of the keys puts equal ones side by side, where adjacent_find sees them.
      std::sort(keys.begin(), keys.end());
      EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << "a key twice";
    }
    std::vector<std::string> names;
    for (const auto& section : ini.sections()) names.push_back(section.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a section twice";
    // The name is emptied only by a parse that reaches the end, so this isn't asked of failed
    // ones.
    if (parsed) {
      EXPECT_TRUE(ini.currentSection().empty());
    }

    // Reading again gives the same document and the same answer, and so does the input with
    // text after its last line feed, which is never read.
    IniFile again;
    EXPECT_EQ(again.Parse(input), parsed);
    EXPECT_EQ(Dump(again), Dump(ini));
    IniFile tail;
    // The added text has no line feed. After an input such as "[" it joins the unfinished line,
    // which stays unread as before.
    EXPECT_EQ(tail.Parse(input + "[tail]=x"), parsed);
    EXPECT_EQ(Dump(tail), Dump(ini));
  }
}

}  // namespace
}  // namespace game
