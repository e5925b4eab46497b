// The noise pass on the GL back end: the image follows the whole volume as the time moves.
#include <algorithm>
#include <cstdlib>

#include "game/render/noise_image.h"
#include "tests/game/render/render_gl_fixture.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

using NoisePassGlTest = testing::RenderGlTest;

// Different times read different depths of the volume, so every slice must have reached the
// GPU; inside one image the noise varies.
TEST_F(NoisePassGlTest, TheImageVariesAndMovesThroughTheVolumeWithTime) {
  NoiseImage noise;
  noise.Create();
  RenderNoisePass(noise);
  const gpu::RgbaImage first = Read(noise.image);
  ASSERT_EQ(first.width, kNoiseImageSide);
  noise.AdvanceTime(5.0f);  // half way through the volume's depth
  RenderNoisePass(noise);
  const gpu::RgbaImage later = Read(noise.image);
  ASSERT_EQ(later.rgba.size(), first.rgba.size());

  int spread = 0, laterSpread = 0;
  long changed = 0;
  for (size_t i = 0; i < first.rgba.size(); i += 4) {
    spread = std::max(spread, std::abs(int{first.rgba[i]} - int{first.rgba[0]}));
    laterSpread = std::max(laterSpread, std::abs(int{later.rgba[i]} - int{later.rgba[0]}));
    changed += first.rgba[i] != later.rgba[i] || first.rgba[i + 2] != later.rgba[i + 2];
  }
  EXPECT_GT(spread, 16);
  EXPECT_GT(laterSpread, 16);
  EXPECT_GT(changed, static_cast<long>(first.rgba.size() / 4 / 2));
}

}  // namespace
}  // namespace game
