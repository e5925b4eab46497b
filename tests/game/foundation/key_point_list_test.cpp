/*
 * Checks how lines of three numbers become scaled key points and when a list is marked as a loop.
 * ParseVector3List is tried on text directly; LoadVector3ListPair is tried on in-memory files,
 * where it fills a track from a main list and, on request, two further lists found by suffix.
 */
#include "game/foundation/key_point_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/module_data.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"

namespace game {
namespace {

using testing::MemoryGameFiles;

class KeyPointListTest : public ::testing::Test {
 protected:
  void SetUp() override { md::LoadSynthetic(); }

  // A key as the file gives it, scaled as the loader scales it.
  static Vector3 Key(float x, float y, float z) {
    // The scales are applied with the same float products as in the loader, so keys can be
    // compared exactly.
    const auto& md = md::Data();
    return {x * md.kKeyPointPlaneScale, y * md.kKeyPointPlaneScale, z * md.kKeyPointDepthScale};
  }

  MemoryGameFiles files_;
};

TEST_F(KeyPointListTest, ParsesLines) {
  // Each space or tab ends a number, so the second of two spaces ends an empty one that reads 0:
  // "1  2 3" gives 1, 0, 2 and the 3 is dropped. A list with a single key is a loop, as its first
  // and last x are the same.
  const struct {
    const char* name;
    std::string text;
    std::vector<Vector3> keys;
    bool loop;
  } cases[] = {
      {"two lines", "1 2 3\n4 5 6\n", {Key(1, 2, 3), Key(4, 5, 6)}, false},
      {"last line without line feed is not stored", "1 2 3\n4 5 6", {Key(1, 2, 3)}, true},
      {"no line feed at all", "1 2 3", {}, false},
      {"empty", "", {}, false},
      {"extra numbers are ignored", "1 2 3 4 5\n6 7 8 9\n", {Key(1, 2, 3), Key(6, 7, 8)}, false},
      {"two spaces shift the numbers right", "1  2 3\n", {Key(1, 0, 2)}, true},
      {"tabs end numbers", "1\t2\t3\n", {Key(1, 2, 3)}, true},
      {"short line keeps zeros", "7\n8 9\n", {Key(7, 0, 0), Key(8, 9, 0)}, false},
      {"carriage return before line feed",
       "1 2 3\r\n4 5 6\r\n",
       {Key(1, 2, 3), Key(4, 5, 6)},
       false},
      {"last x equal to first marks a loop",
       "1 2 3\n5 5 5\n1 9 9\n",
       {Key(1, 2, 3), Key(5, 5, 5), Key(1, 9, 9)},
       true},
      {"text that is not a number reads 0", "a b c\n", {Key(0, 0, 0)}, true},
      {"a NUL byte ends a number like a space",
       std::string("1\0"
                   "2 3\n",
                   6),
       {Key(1, 2, 3)},
       true},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    bool loop = false;
    // The leftover key shows that the parse empties the vector first, even for empty text.
    std::vector<Vector3> keys{Vector3{9, 9, 9}};
    ParseVector3List(tc.text, &loop, &keys);
    EXPECT_EQ(keys, tc.keys);
    EXPECT_EQ(loop, tc.loop);
  }
}

TEST_F(KeyPointListTest, LoopFlagIsOnlyEverSet) {
  bool loop = true;
  std::vector<Vector3> keys;
  // These x values, 1 and 4, differ, yet the flag stays true: the parser doesn't clear it, so a
  // caller must do so.
  ParseVector3List("1 2 3\n4 5 6\n", &loop, &keys);
  EXPECT_TRUE(loop);
  ParseVector3List("", &loop, &keys);
  EXPECT_TRUE(loop);
  EXPECT_TRUE(keys.empty());
}

TEST_F(KeyPointListTest, VeryLongNumbersAreCutNotOverrun) {
  // 299 zeros and a 5: only the first 255 characters are converted, which read 0.
  const std::string number = std::string(299, '0') + "5";
  bool loop = false;
  std::vector<Vector3> keys;
  // The 2 still arrives as y, so the characters beyond the cut are skipped and not read as the
  // next number.
  ParseVector3List(number + " 2 " + number + "\n", &loop, &keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0], Key(0, 2, 0));
}

TEST_F(KeyPointListTest, PairLoadsMainAndFurtherListsAndReleasesOldKeys) {
  const auto& md = md::Data();
  files_.Add("game:\\cam\\path.txt", "1 1 1\n2 2 2\n");
  // The suffix takes the place of ".txt" in the main path.
  files_.Add("game:\\cam\\path" + md.kKeyPointSuffix1, "3 3 3\n6 6 6\n");
  files_.Add("game:\\cam\\path" + md.kKeyPointSuffix2, "4 4 4\n5 5 5\n4 0 0\n");

  KeyframeTrack track;
  track.keys.assign(7, Vector3{});
  // With false the further lists are left alone although both files exist, and the seven old keys
  // are replaced.
  EXPECT_TRUE(LoadVector3ListPair(track, "game:\\cam\\path.txt", 12.5f, false));
  EXPECT_EQ(track.duration, 12.5f);
  EXPECT_EQ(track.keys, (std::vector<Vector3>{Key(1, 1, 1), Key(2, 2, 2)}));
  EXPECT_TRUE(track.leadKeys.empty());
  EXPECT_FALSE(track.loop);

  EXPECT_TRUE(LoadVector3ListPair(track, "game:\\cam\\path.txt", 3.0f, true));
  EXPECT_EQ(track.keys.size(), 2u);
  EXPECT_EQ(track.leadKeys, (std::vector<Vector3>{Key(3, 3, 3), Key(6, 6, 6)}));
  EXPECT_EQ(track.tailKeys.size(), 3u);
  EXPECT_TRUE(track.loop);  // set by the second further list, whose last x equals its first
}

TEST_F(KeyPointListTest, MissingListEndsInDiscError) {
  files_.Add("game:\\cam\\path.txt", "1 1 1\n");
  KeyframeTrack track;
  EXPECT_DISC_ERROR(LoadVector3ListPair(track, "game:\\cam\\gone.txt", 1.0f, false), "gone\\.txt");
  // The main list is present here, so the failure has to name the first further file.
  EXPECT_DISC_ERROR(LoadVector3ListPair(track, "game:\\cam\\path.txt", 1.0f, true),
                    testing::RegexEscape("path" + md::Data().kKeyPointSuffix1));
}

}  // namespace
}  // namespace game
