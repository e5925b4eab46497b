#include "tools/common/synthetic_songs.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/foundation/crt.h"
#include "game/module_data.h"

namespace tools {
namespace {

// Every song can be played to its results: its music outlasts its last hit by two seconds and its
// loop ends inside the music; ids and base names are unique and each group stays within the
// catalogue's ten songs.
TEST(SyntheticSongsTest, EverySongCanBePlayedThrough) {
  std::set<int32_t> ids;
  std::set<std::string_view> names;
  std::map<int32_t, int> songsPerGroup;
  for (const SyntheticSong& song : kSyntheticSongs) {
    SCOPED_TRACE(song.baseName);
    EXPECT_GE(song.id, 0);
    EXPECT_LE(song.id, 34);
    EXPECT_TRUE(ids.insert(song.id).second);
    EXPECT_TRUE(names.insert(song.baseName).second);
    EXPECT_GE(song.lengthSeconds, song.lastHitSeconds + 2.0);
    EXPECT_LT(song.loopStartSeconds, song.loopEndSeconds);
    EXPECT_LT(song.loopEndSeconds, song.lengthSeconds);
    EXPECT_EQ(SyntheticGroupOf(song).id, song.groupId);
    ++songsPerGroup[song.groupId];
  }
  for (const auto& [group, count] : songsPerGroup) EXPECT_LE(count, 10) << group;
  EXPECT_EQ(songsPerGroup.size(), kSyntheticSongGroups.size());
}

TEST(SyntheticSongsTest, NamesFollowTheGamesPathRules) {
  const SyntheticSong& disc = kSyntheticSongs[0];
  EXPECT_EQ(SyntheticSongMusicPath(disc), "game:\\Songs\\lantern_waltz.wav");
  EXPECT_EQ(SyntheticSongStem(disc), "game:\\Songs\\lantern_waltz");
  EXPECT_EQ(SyntheticChartFile(disc, 1), "lantern_waltz_normal.txt");
  const std::string eye = SyntheticTrackFile(disc, kSyntheticEyeTrackText);
  EXPECT_EQ(eye, "lantern_waltz_eye.txt");
  EXPECT_EQ(SyntheticSideListFile(eye, 1), "lantern_waltz_eye_alt2.txt");
  const SyntheticSong& pack = kSyntheticSongs[5];
  EXPECT_EQ(SyntheticSongMusicPath(pack), SyntheticPackGroupFolder(2) + "copper_kite.wav");
}

// The list repeats texts of the module data so that it needs nothing of the game; they must stay
// the module's.
TEST(SyntheticSongsTest, TheTextsAreTheModuleDatas) {
  game::md::LoadSynthetic();
  const auto& md = game::md::Data();
  EXPECT_EQ(kSyntheticDiscSongFolder, md.kDiscSongFolder);
  EXPECT_EQ(kSyntheticSongDefinitionFile, md.kSongDefinitionFile);
  for (size_t k = 0; k < kSyntheticChartTexts.size(); ++k) {
    EXPECT_EQ(kSyntheticChartTexts[k], md.kSongChartTexts[k]);
  }
  EXPECT_EQ(kSyntheticEyeTrackText, md.kSongEyeTrackText);
  EXPECT_EQ(kSyntheticTargetTrackText, md.kSongTargetTrackText);
  EXPECT_EQ(kSyntheticLaunchSiteText, md.kSongLaunchSiteText);
  EXPECT_EQ(kSyntheticSideListSuffixes[0], md.kKeyPointSuffix1);
  EXPECT_EQ(kSyntheticSideListSuffixes[1], md.kKeyPointSuffix2);
  for (const SyntheticSongGroup& group : kSyntheticSongGroups) {
    if (group.id == 0) continue;
    EXPECT_EQ(group.consoleFolder, game::FormatOneInteger(md.kContentFolderFormat, group.id));
    EXPECT_EQ(group.consoleFolder, SyntheticPackGroupFolder(group.id));
    EXPECT_EQ(group.hostFolder,
              std::string(kSyntheticContentHostFolder) + "/" + std::string(group.itemName));
  }
}

}  // namespace
}  // namespace tools
