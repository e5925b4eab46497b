#include "game/online/song_catalogue.h"

#include <gtest/gtest.h>

#include "tests/game/startup_files.h"

namespace game {
namespace {

using SongCatalogueStartupTest = testing::StartupTest;

// Start-up builds the lists afresh, whatever the catalogue held before it ran. The values are
// markers only: the lists never look at what they point to.
TEST_F(SongCatalogueStartupTest, StartUpLeavesThreeEmptyLists) {
  int marker = 0;
  SongCatalogue& before = Catalogue();
  before.groups.PushBack(reinterpret_cast<SongGroup*>(&marker));
  before.songs.PushBack(reinterpret_cast<Song*>(&marker));
  before.parameterSets.PushBack(reinterpret_cast<SongParameterSet*>(&marker));
  StartGame();

  const SongCatalogue& catalogue = Catalogue();
  EXPECT_TRUE(catalogue.groups.empty());
  EXPECT_TRUE(catalogue.songs.empty());
  EXPECT_TRUE(catalogue.parameterSets.empty());
  EXPECT_EQ(catalogue.groups.Begin(), catalogue.groups.End());
  EXPECT_EQ(catalogue.songs.Begin(), catalogue.songs.End());
  EXPECT_EQ(catalogue.parameterSets.Begin(), catalogue.parameterSets.End());
}

}  // namespace
}  // namespace game
