/*
 * Checks the catalogue of songs, which keeps groups, songs and parameter sets in three lists. One
 * case runs the game's start-up and expects the shared catalogue to be empty. The others build a
 * catalogue of their own through helpers that create a record, link it into its group and insert
 * it into the matching list. They then check the order of ids, the lookups by position, id and
 * name, and what the removal of a group takes along.
 */
#include "game/online/song_catalogue.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/module_data.h"
#include "tests/game/startup_files.h"

namespace game {
namespace {

using SongCatalogueStartupTest = testing::StartupTest;

// Start-up builds the lists afresh, whatever the catalogue held before it ran. The values are
// markers only: the lists never look at what they point to.
TEST_F(SongCatalogueStartupTest, StartUpLeavesThreeEmptyLists) {
  int marker = 0;
  SongCatalogue& before = Catalogue();
  // The address of an int serves as a record in all three lists, so start-up must drop the entries
  // without following or freeing them.
  before.groups.PushBack(reinterpret_cast<SongGroup*>(&marker));
  before.songs.PushBack(reinterpret_cast<Song*>(&marker));
  before.parameterSets.PushBack(reinterpret_cast<SongParameterSet*>(&marker));
  StartGame();

  const SongCatalogue& catalogue = Catalogue();
  EXPECT_TRUE(catalogue.groups.empty());
  EXPECT_TRUE(catalogue.songs.empty());
  EXPECT_TRUE(catalogue.parameterSets.empty());
  // Compared besides empty(), so that the ends of each list have to meet as well.
  EXPECT_EQ(catalogue.groups.Begin(), catalogue.groups.End());
  EXPECT_EQ(catalogue.songs.Begin(), catalogue.songs.End());
  EXPECT_EQ(catalogue.parameterSets.Begin(), catalogue.parameterSets.End());
}

// A catalogue built by hand; every group still in it is removed (and its records freed) at the
// end.
class SongCatalogueTest : public ::testing::Test {
 protected:
  // Loaded before a case makes any record, because new records start with default values that
  // match the module data.
  SongCatalogueTest() { md::LoadSynthetic(); }
  // GetGroup takes a position, so after each removal the next group moves to 0, and the loop ends
  // when none is left.
  ~SongCatalogueTest() override {
    while (SongGroup* group = catalogue_.GetGroup(0)) catalogue_.RemoveGroup(group->id);
  }

  // Once inserted, the group belongs to the catalogue, so a case must not delete it. Each case has
  // to use a new id, or the insertion is refused and the check here fails.
  SongGroup* AddGroup(int32_t id) {
    auto* group = new SongGroup;
    group->id = id;
    EXPECT_TRUE(catalogue_.InsertGroup(group));
    return group;
  }
  Song* AddSong(SongGroup& group, int32_t id, std::string name) {
    auto* song = new Song;
    song->group = &group;
    song->id = id;
    song->baseName = std::move(name);
    // A song is linked twice: into its group's chain, in the order added, and into the catalogue's
    // list, ordered by id.
    group.AddSong(song);
    EXPECT_TRUE(catalogue_.InsertSong(song));
    return song;
  }
  // The song may be null for a set that belongs to none. Slot and pool are what the lookups by
  // song and by pool go by.
  SongParameterSet* AddSet(SongGroup& group, int32_t id, Song* song, int32_t slot,
                           uint8_t pool = 0) {
    auto* set = new SongParameterSet;
    set->group = &group;
    set->id = id;
    set->song = song;
    set->slot = slot;
    set->pool = pool;
    group.AddParameterSet(set);
    EXPECT_TRUE(catalogue_.InsertParameterSet(set));
    return set;
  }
  std::vector<int32_t> GroupIds() const {
    std::vector<int32_t> ids;
    catalogue_.groups.ForEach([&](const SongGroup* g) { ids.push_back(g->id); });
    return ids;
  }
  std::vector<int32_t> SongIds() const {
    std::vector<int32_t> ids;
    catalogue_.songs.ForEach([&](const Song* s) { ids.push_back(s->id); });
    return ids;
  }

  SongCatalogue catalogue_;
};

// These records live on the stack and never enter a catalogue, so the values seen are those of
// construction alone. Ids start at -1, which is why the helpers always set one.
TEST_F(SongCatalogueTest, RecordsStartWithTheirAfterConstructionValues) {
  const auto& md = md::Data();
  SongGroup group;
  EXPECT_EQ(group.id, -1);
  EXPECT_EQ(group.values,
            (std::array<float, 3>{md.kSongDefaultB, md.kSongDefaultB, md.kSongDefaultB}));
  EXPECT_EQ(group.isContent, 0);
  EXPECT_EQ(group.picture, nullptr);
  Song song;
  EXPECT_EQ(song.id, -1);
  for (const auto& triple : song.triples) EXPECT_EQ(triple[2], md.kSongDefaultB);
  SongParameterSet set;
  EXPECT_EQ(set.id, -1);
  EXPECT_EQ(set.slot, -1);
  for (const ParameterTable& table : set.tables) {
    EXPECT_EQ(table.pointCount, 0);
    EXPECT_EQ(table.headerValue1, md.kSongDefaultA);
    EXPECT_EQ(table.value4, md.kSongDefaultA);
    EXPECT_EQ(table.value5, md.kSongDefaultB);
    EXPECT_EQ(table.value7, md.kSongDefaultB);
    EXPECT_TRUE(table.points.empty());
  }
}

// Each lookup has to answer null, and the count 0, before anything is inserted.
TEST_F(SongCatalogueTest, AnEmptyCatalogueFindsNothing) {
  EXPECT_EQ(catalogue_.GetGroup(0), nullptr);
  EXPECT_EQ(catalogue_.FindGroup(0), nullptr);
  EXPECT_EQ(catalogue_.GetListItem(0), nullptr);
  EXPECT_EQ(catalogue_.FindListItem(0), nullptr);
  EXPECT_EQ(catalogue_.FindByName(""), nullptr);
  EXPECT_EQ(catalogue_.FindInThirdList(0), nullptr);
  EXPECT_EQ(catalogue_.FindInThirdListByName("", 0), nullptr);
  EXPECT_EQ(catalogue_.FindParameterSetBySongId(0, 0), nullptr);
  EXPECT_EQ(catalogue_.GetPoolParameterSet(0), nullptr);
  EXPECT_EQ(catalogue_.CountPoolParameterSets(), 0);
}

TEST_F(SongCatalogueTest, IdsAscendAsUnsignedValuesAndATakenIdIsRefused) {
  AddGroup(5);
  AddGroup(1);
  AddGroup(-1);
  AddGroup(3);
  // As an unsigned value -1 is 0xFFFFFFFF, so it sorts behind 5 although it was inserted before 3.
  EXPECT_EQ(GroupIds(), (std::vector<int32_t>{1, 3, 5, -1}));
  // May live on the stack because the catalogue refuses it and keeps no pointer to it.
  SongGroup duplicate;
  duplicate.id = 3;
  EXPECT_FALSE(catalogue_.InsertGroup(&duplicate));
  EXPECT_EQ(catalogue_.groups.size(), 4u);
  EXPECT_EQ(catalogue_.GetGroup(0)->id, 1);
  // Four groups fill positions 0 to 3, so 4 is one past the end; -1 is no position either, yet it
  // is a valid id for FindGroup, which finds the group at position 3.
  EXPECT_EQ(catalogue_.GetGroup(4), nullptr);
  EXPECT_EQ(catalogue_.GetGroup(-1), nullptr);
  EXPECT_EQ(catalogue_.FindGroup(-1), catalogue_.GetGroup(3));
}

TEST_F(SongCatalogueTest, LookupsMatchExactlyAndGroupChainsKeepLoadOrder) {
  SongGroup* group = AddGroup(0);
  // The higher id is added first, so the two orders differ: the group's chain gives 9, 2 and the
  // catalogue's list gives 2, 9.
  Song* late = AddSong(*group, 9, "ember_steps.wav");
  Song* early = AddSong(*group, 2, "lantern_waltz.wav");
  EXPECT_EQ(SongIds(), (std::vector<int32_t>{2, 9}));
  EXPECT_EQ(group->GetNthSong(0), late);
  EXPECT_EQ(group->GetNthSong(1), early);
  EXPECT_EQ(group->GetNthSong(2), nullptr);
  EXPECT_EQ(catalogue_.GetListItem(0), early);
  EXPECT_EQ(catalogue_.FindListItem(9), late);
  EXPECT_EQ(catalogue_.FindByName("lantern_waltz.wav"), early);
  // A missing extension, another letter case and one extra character each have to miss, so neither
  // prefixes nor case folding count as a match.
  EXPECT_EQ(catalogue_.FindByName("lantern_waltz"), nullptr);
  EXPECT_EQ(catalogue_.FindByName("Lantern_Waltz.wav"), nullptr);
  EXPECT_EQ(catalogue_.FindByName("lantern_waltz.wav2"), nullptr);

  // A set without a song is found by its id. The searches by song name and song id have to pass
  // over it, although its slot 1 is the one asked for and it comes first in the list.
  SongParameterSet* unattached = AddSet(*group, 4, nullptr, 1);
  SongParameterSet* attached = AddSet(*group, 7, early, 1);
  EXPECT_EQ(catalogue_.FindInThirdList(4), unattached);
  EXPECT_EQ(catalogue_.FindInThirdListByName("lantern_waltz.wav", 1), attached);
  EXPECT_EQ(catalogue_.FindInThirdListByName("lantern_waltz.wav", 0), nullptr);
  EXPECT_EQ(catalogue_.FindParameterSetBySongId(2, 1), attached);
  // Song 9 exists but has no set, which gives null just like an unknown song.
  EXPECT_EQ(catalogue_.FindParameterSetBySongId(9, 1), nullptr);
}

TEST_F(SongCatalogueTest, PoolSetsAreCountedByFlagOneAndPickedByAnyFlag) {
  SongGroup* group = AddGroup(0);
  AddSet(*group, 1, nullptr, -1, 1);
  AddSet(*group, 2, nullptr, -1, 0);
  SongParameterSet* two = AddSet(*group, 3, nullptr, -1, 2);
  // The two functions use different rules. Only set 1 has flag 1, so the count is 1, but picking
  // accepts any flag other than 0: position 0 is set 1, position 1 is set 3, and set 2 is skipped.
  // The count is therefore no upper bound for the positions.
  EXPECT_EQ(catalogue_.CountPoolParameterSets(), 1);
  EXPECT_EQ(catalogue_.GetPoolParameterSet(1), two);
  EXPECT_EQ(catalogue_.GetPoolParameterSet(2), nullptr);
}

TEST_F(SongCatalogueTest, RemovingAGroupTakesItsRecordsAndLeavesTheOthers) {
  SongGroup* disc = AddGroup(0);
  SongGroup* pack = AddGroup(4);
  Song* kept = AddSong(*disc, 1, "a");
  // The pack's song has id 2, between the disc's 1 and 3, so its removal has to join the list
  // again around a gap in the middle.
  AddSong(*pack, 2, "b");
  Song* alsoKept = AddSong(*disc, 3, "c");
  AddSet(*pack, 10, nullptr, 0);
  SongParameterSet* keptSet = AddSet(*disc, 11, kept, 0);
  catalogue_.RemoveGroup(99);  // no such group: nothing happens
  EXPECT_EQ(catalogue_.groups.size(), 2u);

  // Takes the pack's song and its set along with the group; the disc's records must remain the
  // same objects, not copies with equal ids.
  catalogue_.RemoveGroup(4);
  EXPECT_EQ(GroupIds(), (std::vector<int32_t>{0}));
  EXPECT_EQ(SongIds(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(catalogue_.GetListItem(0), kept);
  EXPECT_EQ(catalogue_.GetListItem(1), alsoKept);
  EXPECT_EQ(catalogue_.parameterSets.size(), 1u);
  EXPECT_EQ(catalogue_.FindInThirdList(11), keptSet);
}

}  // namespace
}  // namespace game
