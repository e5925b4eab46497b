#include "project/src/title_version.h"

#include <gtest/gtest.h>

namespace fwk {
namespace {

TEST(TitleVersion, SitsInTheBottomLeftOfThePicture) {
  struct Case {
    float width, height, aspect;
    float x, y, size, unit;
  };
  const Case cases[] = {
      {1920, 1080, 16.0f / 9.0f, 36, 1020, 27, 1.5f},
      {1920, 1080, 4.0f / 3.0f, 276, 1020, 27, 1.5f},
      {1280, 720, 16.0f / 9.0f, 24, 680, 18, 1.0f},
      // A window taller than the picture: bands above and below, the text on the picture.
      {1280, 1024, 16.0f / 9.0f, 24, 832, 18, 1.0f},
      {1920, 1080, 0.0f, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const TitleVersionPlacement place = PlaceTitleVersion(c.width, c.height, c.aspect);
    EXPECT_FLOAT_EQ(place.x, c.x) << c.width << " " << c.aspect;
    EXPECT_FLOAT_EQ(place.y, c.y) << c.width << " " << c.aspect;
    EXPECT_FLOAT_EQ(place.font_size, c.size);
    EXPECT_FLOAT_EQ(place.unit, c.unit);
  }
}

}  // namespace
}  // namespace fwk
