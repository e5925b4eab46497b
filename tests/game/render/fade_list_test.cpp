// The fade list: replacement when full, ageing with removal in place, and its time step.
#include <gtest/gtest.h>

#include "game/render/render_objects.h"

namespace game {
namespace {

TEST(FadeListTest, AFullListReplacesTheMarkThatExpiresSoonest) {
  FadeList list(3);
  list.Add(1, 1, 4.0f);  // 4 s left
  list.Add(2, 2, 1.0f);  // 1 s left
  list.Add(3, 3, 1.0f);  // 1 s left: a tie goes to the lower index
  list.Add(9, 9, 8.0f);
  ASSERT_EQ(list.count, 3u);
  EXPECT_EQ(list.entries[1].x, 9.0f);
  EXPECT_EQ(list.entries[1].level, 1.0f);
  EXPECT_EQ(list.entries[1].rate, 1.0f / 8.0f);
  EXPECT_EQ(list.entries[2].x, 3.0f);

  FadeList single(1);
  single.Add(1, 1, 1.0f);
  single.Add(5, 5, 2.0f);
  EXPECT_EQ(single.count, 1u);
  EXPECT_EQ(single.entries[0].x, 5.0f);

  // No room at all: nothing is written.
  FadeList none(0);
  none.Add(1, 1, 1.0f);
  EXPECT_EQ(none.count, 0u);
}

TEST(FadeListTest, UpdateAgesEveryMarkOnceAndRemovesInPlace) {
  FadeList list(4);
  list.Reset(10.0f);
  list.Add(0, 0, 0.5f);  // gone after 1 s
  list.Add(1, 0, 4.0f);
  list.Add(2, 0, 0.5f);  // gone
  list.Add(3, 0, 2.0f);  // level exactly 0 after 2 s
  list.Update(11.0f);
  ASSERT_EQ(list.count, 2u);
  // Entry 3 moved into slot 0 and was aged there; entry 1 stays.
  EXPECT_EQ(list.entries[0].x, 3.0f);
  EXPECT_FLOAT_EQ(list.entries[0].level, 0.5f);
  EXPECT_EQ(list.entries[1].x, 1.0f);
  EXPECT_FLOAT_EQ(list.entries[1].level, 0.75f);

  list.Update(12.0f);  // a level of exactly 0 stays
  ASSERT_EQ(list.count, 2u);
  EXPECT_EQ(list.entries[0].level, 0.0f);
  list.Update(11.0f);  // backwards: a step of 0
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(list.lastTime, 11.0f);
  list.Update(11.5f);
  EXPECT_EQ(list.count, 1u);

  list.Reset(3.0f);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.lastTime, 3.0f);
}

}  // namespace
}  // namespace game
