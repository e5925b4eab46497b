/*
 * Writes song definition texts into in-memory files, loads them into the fixture's catalogue and
 * checks the result from two sides: the group that LoadSongDefinitions returns, and what the
 * catalogue's own lookups find afterwards. A refused file has to give null, leave the tables
 * unchanged and log a warning that says why. One case goes through LoadSongCatalogue instead, to
 * see how a whole load ends when the disc's group fails. The path helpers at the end need no
 * files, just the synthetic module data.
 */
#include "game/online/song_definitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/module_data.h"
#include "game/online/song_content.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/game/online/catalogue_fixture.h"
#include "tests/support/log_capture.h"

namespace game {
namespace {

using testing::DefinitionText;

// The trailing backslash matters: file names are appended to the folder without a separator.
constexpr std::string_view kFolder = "game:\\Songs\\";

class SongDefinitionsTest : public testing::CatalogueFixture {
 protected:
  // A whole catalogue load also reloads the language file.
  SongDefinitionsTest() { files_.Add("game:\\UI\\Text\\English.ini", "\xFF\xFE"); }

  // The definition file in kFolder (or `folder`), and every parameter file any set may name.
  void AddDefinitions(const DefinitionText& text, std::string_view folder = kFolder) {
    // Cases that add the same folder again rely on the later text replacing the earlier one.
    files_.Add(std::string(folder) + md::Data().kSongDefinitionFile, text.text());
    for (const char* name : {"a.txt", "b.txt"}) files_.Add(std::string(folder) + name, "1 2 3\n");
    // A song-pack group's texts: an empty string file for every group id the cases use.
    for (int id = 1; id < 10; ++id) {
      // The two bytes are the UTF-16 little-endian byte order mark with no text after it. Id 0
      // gets no such file, and the cases that load group 0 from kFolder succeed without one.
      files_.Add(std::string(folder) + "English_" + std::to_string(id) + ".ini", "\xFF\xFE");
    }
  }
  std::string DefinitionPath(std::string_view folder = kFolder) const {
    return std::string(folder) + md::Data().kSongDefinitionFile;
  }

  testing::MemoryGameFiles files_;
};

std::string SongSection(int n) { return md::Data().kSongSectionPrefix + std::to_string(n); }
std::string SetSection(int n) { return md::Data().kParameterSetSectionPrefix + std::to_string(n); }

TEST_F(SongDefinitionsTest, AFolderLoadsIntoOneGroupWithItsSongsSetsFilesAndPicture) {
  const auto& md = md::Data();
  DefinitionText text;
  // Id 7 is written before id 3 so that load order and id order differ: GetNthSong(0) must give 7,
  // while GetListItem(0) must give first.wav with id 3.
  text.Group(0)
      .Song(SongSection(1), "7", "second.wav")
      .Song(SongSection(2), "3", "first.wav")
      .Set(SetSection(1), 40, "a.txt", "first.wav", "2")
      .Key(md.kSetValue5Key, "9.5")
      .Section("Credits")
      .Key("Composer", "nobody");
  AddDefinitions(text);
  // The Credits section describes neither a song nor a set, and the load has to pass over it
  // without refusing the group.
  SongGroup* group = LoadSongDefinitions(Catalogue(), kFolder);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->id, 0);
  EXPECT_EQ(group->titleKey, "IDS_GROUP_0");
  EXPECT_EQ(group->folder, kFolder);
  // The view ids, values and triples checked here are not set by this case. They come from the
  // text that DefinitionText writes by itself, so a change there has to be followed here.
  EXPECT_EQ(group->viewIds[1][2], 205);
  EXPECT_EQ(group->values[0], 1.5f);
  EXPECT_EQ(group->values[2], md.kSongDefaultB) << "the third value is never loaded";
  EXPECT_EQ(group->isContent, 0);
  EXPECT_NE(group->picture, nullptr);
  ASSERT_EQ(group->songCount, 2);
  EXPECT_EQ(group->GetNthSong(0)->id, 7) << "chains keep load order";
  Song* first = Catalogue().FindByName("first.wav");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Catalogue().GetListItem(0), first) << "the list keeps id order";
  EXPECT_EQ(first->titleKey, "IDS_first.wav");
  EXPECT_EQ(first->viewIds[0][1], 301);
  EXPECT_EQ(first->triples[2][1], 5.5f);
  EXPECT_EQ(first->triples[0][2], md.kSongDefaultB);
  // The set is reached in two ways, by its id 40 in the catalogue and by slot 2 of the song its
  // section names, and both must lead to the same object.
  SongParameterSet* set = Catalogue().FindInThirdList(40);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->song, first);
  EXPECT_EQ(set->slot, 2);
  EXPECT_EQ(first->parameterSets[2], set);
  // AddDefinitions gives a.txt the single line "1 2 3", hence one point.
  EXPECT_EQ(set->tables[0].pointCount, 1) << "its parameter file was read";
  EXPECT_EQ(set->tables[0].value5, 9.5f);
  EXPECT_EQ(set->tables[0].value6, md.kSongDefaultB);
}

// Every refusal takes the whole group with it, leaves the catalogue as it was and names the
// file, the section and the value in a warning.
TEST_F(SongDefinitionsTest, AGroupThatWouldBreakATableOrLacksAKeyIsRefused) {
  const auto& md = md::Data();
  struct Case {
    const char* name;
    DefinitionText text;
    std::string warning;  // part of the warning
  };
  std::vector<Case> cases;
  // The last argument of Group, and of Song below, names the key to leave out of that section.
  cases.push_back({"a missing group key", DefinitionText().Group(0, md.kGroupValue2Key),
                   "[" + md.kGroupSectionName + "] has no key " + md.kGroupValue2Key});
  // The first song is valid, so this also shows that a fault in a later section takes the earlier
  // song with it.
  cases.push_back({"a missing song key",
                   DefinitionText()
                       .Group(0)
                       .Song(SongSection(1), "1", "a.wav")
                       .Song(SongSection(2), "2", "b.wav", md.kSongTitleKey),
                   "[" + SongSection(2) + "] has no key " + md.kSongTitleKey});
  cases.push_back({"two songs with one id",
                   DefinitionText()
                       .Group(0)
                       .Song(SongSection(1), "4", "a.wav")
                       .Song(SongSection(2), "4", "b.wav"),
                   "has song id 4, which another song has"});
  // 35 and -1 lie one step beyond either end of 0 to 34, so a bound that is off by one would let
  // one of them in.
  cases.push_back({"song id 35", DefinitionText().Group(0).Song(SongSection(1), "35", "a.wav"),
                   "has song id 35, outside 0 to 34"});
  cases.push_back({"song id -1", DefinitionText().Group(0).Song(SongSection(1), "-1", "a.wav"),
                   "has song id -1, outside 0 to 34"});
  // The slot is the song's index into parameterSets, as slot 2 was in the test above, so 3 is the
  // first value past its end.
  cases.push_back({"slot 3",
                   DefinitionText()
                       .Group(0)
                       .Song(SongSection(1), "1", "a.wav")
                       .Set(SetSection(1), 9, "a.txt", "a.wav", "3"),
                   "has difficulty slot 3, outside 0 to 2"});
  // An empty slot argument leaves the key out of the text altogether; a key that is present with
  // an empty value would count as found.
  cases.push_back({"a set without its slot",
                   DefinitionText().Group(0).Set(SetSection(1), 9, "a.txt", "a.wav", ""),
                   "[" + SetSection(1) + "] has no key " + md.kSetSlotKey});
  // The ids 1 to 11 are distinct and within range, which leaves the limit of ten songs as the one
  // reason to refuse this group.
  DefinitionText eleven;
  eleven.Group(0);
  for (int k = 1; k <= 11; ++k)
    eleven.Song(SongSection(k), std::to_string(k), "s" + std::to_string(k));
  cases.push_back({"eleven songs", eleven, "is song 11 of its group, more than 10"});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case keeps the line count below to that case's own warnings.
    fwk::test::CategoryCapture game("game", spdlog::level::warn);
    AddDefinitions(c.text);
    EXPECT_EQ(LoadSongDefinitions(Catalogue(), kFolder), nullptr);
    EXPECT_TRUE(Catalogue().groups.empty());
    EXPECT_TRUE(Catalogue().songs.empty());
    EXPECT_TRUE(Catalogue().parameterSets.empty());
    // This must be an ASSERT, because the next lines index the first text.
    ASSERT_EQ(game.Lines().size(), 1u) << ::testing::PrintToString(game.Texts());
    EXPECT_NE(game.Texts()[0].find(DefinitionPath()), std::string::npos) << game.Texts()[0];
    EXPECT_NE(game.Texts()[0].find(c.warning), std::string::npos) << game.Texts()[0];
    // The counter is not reset between cases, so 0 here also covers the cases before this one.
    EXPECT_EQ(picture_loads_, 0) << "nothing of a refused group is loaded";
  }
}

TEST_F(SongDefinitionsTest, IdsTakenInTheCatalogueAndASeventhGroupAreRefused) {
  for (int32_t id = 0; id < 6; ++id) {
    const std::string folder = "game:\\G" + std::to_string(id) + "\\";
    // Each group has its own folder, and its song takes the group's id. The base name "s" is the
    // same in all six, so a repeated name alone is no reason to refuse a group.
    AddDefinitions(DefinitionText().Group(id).Song(SongSection(1), std::to_string(id), "s"),
                   folder);
    ASSERT_NE(LoadSongDefinitions(Catalogue(), folder), nullptr) << id;
  }
  // Capturing starts after the six good loads, so the two texts expected below belong to the two
  // refusals.
  fwk::test::CategoryCapture game("game", spdlog::level::warn);
  const std::string taken = "game:\\Taken\\";
  // The six-group table is already full at this point, yet the warning expected is the one about
  // the id: a taken id is reported ahead of the group limit.
  AddDefinitions(DefinitionText().Group(3), taken);
  EXPECT_EQ(LoadSongDefinitions(Catalogue(), taken), nullptr);
  const std::string seventh = "game:\\Seventh\\";
  // Id 9 is free, so here the limit of six groups is what refuses the load.
  AddDefinitions(DefinitionText().Group(9), seventh);
  EXPECT_EQ(LoadSongDefinitions(Catalogue(), seventh), nullptr);
  EXPECT_EQ(GroupIds(), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(game.Texts().size(), 2u);
  EXPECT_NE(game.Texts()[0].find("has group id 3, which another group has"), std::string::npos);
  EXPECT_NE(game.Texts()[1].find("would be group 7, more than 6"), std::string::npos);
  EXPECT_NE(game.Texts()[1].find(DefinitionPath(seventh)), std::string::npos);
}

TEST_F(SongDefinitionsTest, UnusualButValidFilesLoad) {
  const auto& md = md::Data();
  // No songs or sets: the group and its picture all the same.
  AddDefinitions(DefinitionText().Group(0));
  SongGroup* empty = LoadSongDefinitions(Catalogue(), kFolder);
  ASSERT_NE(empty, nullptr);
  EXPECT_NE(empty->picture, nullptr);
  // Frees id 0 again; otherwise the next text, also group 0, would be refused for a taken id.
  Catalogue().RemoveGroup(0);

  // A song as the first section is never read; a pool flag of 2 is an attached set; a set
  // naming no song of the group is kept unattached; empty values count as found.
  DefinitionText text;
  text.Song(SongSection(1), "1", "first_section.wav").Group(0);
  // The song's id is written as an empty value, which counts as present and reads as 0.
  text.Song(SongSection(2), "", "").Set(SetSection(1), 11, "a.txt", "", "1");
  // Key adds to the section begun last, here that of set 11.
  text.Key(md.kSetPoolKey, "2").Key(md.kSetSongNameKey, "");
  text.Set(SetSection(2), 12, "b.txt", "nobody.wav", "0");
  AddDefinitions(text);
  SongGroup* group = LoadSongDefinitions(Catalogue(), kFolder);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(Catalogue().FindByName("first_section.wav"), nullptr);
  ASSERT_EQ(group->songCount, 1);
  Song* song = group->GetNthSong(0);
  EXPECT_EQ(song->id, 0);
  EXPECT_EQ(song->baseName, "");
  SongParameterSet* attached = Catalogue().FindInThirdList(11);
  ASSERT_NE(attached, nullptr);
  // The 2 in the file is stored as 0, so the set is treated as attached and looks for its song.
  EXPECT_EQ(attached->pool, 0);
  EXPECT_EQ(attached->song, song) << "the empty song name matches the empty base name";
  SongParameterSet* unattached = Catalogue().FindInThirdList(12);
  ASSERT_NE(unattached, nullptr);
  EXPECT_EQ(unattached->song, nullptr);
  // An unattached set can be found by its id 12 but not by the song name its section gave.
  EXPECT_EQ(Catalogue().FindInThirdListByName("nobody.wav", 0), nullptr);
  EXPECT_EQ(Catalogue().CountPoolParameterSets(), 0);
}

TEST_F(SongDefinitionsTest, TheDiscsGroupFailingIsAnErrorAndTheCatalogueLineFollows) {
  // No level is given, unlike in the refusal tests, because the closing catalogue line has to be
  // captured along with the error.
  fwk::test::CategoryCapture game("game");
  AddDefinitions(DefinitionText().Group(0, md::Data().kIdKey), md::Data().kDiscSongFolder);
  LoadSongCatalogue(Catalogue());
  bool error = false;
  for (const auto& line : game.Lines()) error |= line.level == spdlog::level::err;
  EXPECT_TRUE(error);
  // The zero counts come last, which shows that the load ran to its end after the error instead of
  // stopping there.
  EXPECT_EQ(game.Texts().back(), "song catalogue: 0 groups, 0 songs, 0 parameter sets");
}

TEST(SongPathsTest, ContentPathsJoinAndSongPathsFollowTheLevel) {
  md::LoadSynthetic();
  const auto& md = md::Data();
  // The old content must be replaced; if the function appended, "old" would still stand in front.
  std::string out = "old";
  MakeContentPath(out, "game:\\Songs\\", "x.txt");
  EXPECT_EQ(out, "game:\\Songs\\x.txt");
  std::array<std::string, 4> paths;
  // The last argument is the level. It selects the chart text in paths[0], while the other three
  // paths do not depend on it.
  ASSERT_TRUE(BuildSongFilePaths("pack4:\\tide_clock", paths, 1));
  EXPECT_EQ(paths[0], "pack4:\\tide_clock" + md.kSongChartTexts[1]);
  EXPECT_EQ(paths[1], "pack4:\\tide_clock" + md.kSongEyeTrackText);
  EXPECT_EQ(paths[2], "pack4:\\tide_clock" + md.kSongTargetTrackText);
  EXPECT_EQ(paths[3], "pack4:\\tide_clock" + md.kSongLaunchSiteText);
  // An empty base name is accepted and leaves the bare suffix as the path.
  ASSERT_TRUE(BuildSongFilePaths("", paths, 2));
  EXPECT_EQ(paths[0], md.kSongChartTexts[2]);
  // Known contents show that a refused level, 3 or -1, leaves the array untouched instead of half
  // filled.
  paths = {"a", "b", "c", "d"};
  EXPECT_FALSE(BuildSongFilePaths("", paths, 3));
  EXPECT_FALSE(BuildSongFilePaths("x", paths, -1));
  EXPECT_EQ(paths, (std::array<std::string, 4>{"a", "b", "c", "d"}));
}

}  // namespace
}  // namespace game
