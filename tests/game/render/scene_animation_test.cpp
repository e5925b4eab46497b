// The scene's per-frame animation: the bonus easing and its gate, the alternating texture pair,
// and the colour history with its texture.
#include "game/render/scene_animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/flow/session_settings.h"
#include "game/foundation/crt.h"
#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/effect_targets.h"
#include "game/render/frame.h"
#include "game/render/render_init.h"
#include "game/render/scene.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/device.h"
#include "runtime/memory/endian.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

// The animation state is global, so the fixture clears it both before and after a case. The cases
// drive it through Scene::Update, or call one step directly, and read the result back from the
// records or from the history texture's bytes.
class SceneAnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    SetSessionSettingsFromImage(Session());
    SetSessionStartValues(Session());
    // With variant -1 the gated bonus follows the bonus, and with no pause reason the history
    // advances. Cases that need otherwise set these themselves after SetUp.
    Session().twoPlayerVariant = -1;
    Session().musicPauseReason = 0;
    device_ = gpu::CreateDevice({});
    Display().device = device_.get();
    // InitRenderer does not run here, so the history textures are made by hand with the size and
    // format it gives them.
    for (auto& t : RenderResources().historyTextures) {
      t = gpu::D3DDevice_CreateTexture(device_.get(), 128, 1, 1, 1, 0, kHistoryTextureFormat, 0,
                                       gpu::kResourceTypeTexture);
    }
    Reset();
  }
  void TearDown() override {
    Reset();
    RenderResources() = RendererResources{};
    SceneTextureTable() = SceneTextureSet{};
    Display() = DisplayTargets{};
  }
  // Leaves the session, the device and the textures alone, so a case can call it between rows of a
  // table. A backdrop intensity of 0 also makes randomly chosen history targets zero.
  static void Reset() {
    History() = SceneHistory{};
    ForceBonus() = 0;
    SceneAnimCounter() = 0;
    BackdropIntensity() = 0.0f;
    BonusFactor() = 0.0f;
    GatedBonusFactor() = 0.0f;
  }
  // Texel k of the history texture written last, as four channels.
  std::array<uint16_t, 4> Texel(uint32_t k) {
    // The update advances textureIndex before it writes, so the index names the texture just
    // filled and not the next one.
    gpu::D3DBaseTexture* t = RenderResources().historyTextures[size_t(History().textureIndex)];
    gpu::D3DLockedRect locked;
    gpu::D3DTexture_LockRect(t, 0, &locked, nullptr, 0);
    // A texel is 8 bytes: four 16-bit channels in big-endian order, so channel c of texel k starts
    // at byte 8k + 2c.
    const auto* bytes = static_cast<const uint8_t*>(locked.bits) + 8 * k;
    std::array<uint16_t, 4> out{};
    for (int c = 0; c < 4; ++c) out[size_t(c)] = loom::memory::ReadBE16(bytes + 2 * c);
    gpu::D3DTexture_UnlockRect(t, 0);
    return out;
  }

  // Owns the device. Display() keeps a raw pointer to it, which TearDown clears before this member
  // is destroyed.
  std::unique_ptr<gpu::D3DDevice> device_;
};

TEST_F(SceneAnimationTest, TheBonusEasesTowardItsTargetEveryFrame) {
  const float rate = md::Data().kBonusEaseRate;
  ForceBonus() = 1;
  float expected = 0.0f;
  for (int i = 0; i < 6; ++i) {
    SceneRecord().Update();
    // Each frame closes the fraction "rate" of the gap that is left. At a rate of 0.1 the values
    // would run 0.1, 0.19, 0.271. The fused multiply-add rounds once.
    expected = std::fma(rate, 1.0f - expected, expected);
    EXPECT_FLOAT_EQ(BonusFactor(), expected) << i;
  }
  ForceBonus() = 0;
  const float before = BonusFactor();
  SceneRecord().Update();
  // With the target back at 0 the gap is the value itself, so one frame leaves the share 1 - rate
  // of it.
  EXPECT_FLOAT_EQ(BonusFactor(), before * (1.0f - rate));
  // The players' records begin with the player number's high byte in console order: never set.
  Session().players[1].player = 1;
  EXPECT_FALSE(IsBonusActive());
}

TEST_F(SceneAnimationTest, TheGatedBonusFollowsOnlyWithoutTwoPlayersOrWithBothMetersFrozen) {
  struct Case {
    int32_t variant;
    uint8_t frozen0, frozen1;
    bool follows;
  };
  const Case cases[] = {{-1, 0, 0, true}, {-1, 1, 0, true}, {0, 0, 0, false},
                        {0, 1, 0, false}, {1, 0, 1, false}, {1, 1, 1, true}};
  for (const Case& c : cases) {
    Reset();
    // The two factors start non-zero and different, so a gate that left the gated value untouched
    // at 0.25 would fail both outcomes.
    BonusFactor() = 0.5f;
    GatedBonusFactor() = 0.25f;
    Session().twoPlayerVariant = c.variant;
    Session().players[0].meterFrozen = c.frozen0;
    Session().players[1].meterFrozen = c.frozen1;
    SceneRecord().Update();
    // A closed gate drops the value to exactly 0 at once; it neither holds nor eases out.
    EXPECT_EQ(GatedBonusFactor(), c.follows ? BonusFactor() : 0.0f)
        << c.variant << " " << int{c.frozen0} << int{c.frozen1};
  }
}

TEST_F(SceneAnimationTest, ThePairTradesPlacesEveryTwentiethFrameUnlessOneIsMissing) {
  // Made-up addresses: they are compared and swapped as pointers, not read through.
  auto* a = reinterpret_cast<gpu::D3DTexture*>(uintptr_t{0x1000});
  auto* b = reinterpret_cast<gpu::D3DTexture*>(uintptr_t{0x2000});
  SceneTextureSet& set = SceneTextureTable();
  set.hasTable = true;
  set.table = {nullptr, a, b};
  set.alternatingA = 1;
  set.alternatingB = 2;
  for (int frame = 1; frame <= 40; ++frame) {
    Scene::AdvanceAnimation();
    // With a period of 20, frames 1 to 19 give 0 (original order), 20 to 39 give 1 (swapped), and
    // frame 40 gives 2, which restores the order.
    const bool swapped = (frame / kSceneAnimPeriod) % 2 == 1;
    EXPECT_EQ(set.table[1], swapped ? b : a) << frame;
  }
  // A missing first index, a missing second index, and 7, which lies past the three-entry table.
  // Twenty frames cover a full period, so a swap would have come due in each run.
  for (const auto& [first, second] : {std::pair{-1, 2}, std::pair{1, -1}, std::pair{1, 7}}) {
    set.alternatingA = first;
    set.alternatingB = second;
    for (int frame = 0; frame < 20; ++frame) Scene::AdvanceAnimation();
    EXPECT_EQ(set.table[1], a) << first << " " << second;
  }
}

TEST_F(SceneAnimationTest, HistoryChannelsTruncateAndClamp) {
  const float scale = md::Data().kHistoryTexelScale;
  struct Case {
    float component;
    uint16_t channel;
  };
  // Negative and NaN inputs give 0, and products too large for 16 bits give 65535. The last two
  // rows scale to 1.5 and 1000.75, which rounding to nearest would turn into 2 and 1001.
  const Case cases[] = {{0.0f, 0},
                        {-0.5f, 0},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {1000.0f, 65535},
                        {std::numeric_limits<float>::infinity(), 65535},
                        {1.5f / scale, 1},
                        {1000.75f / scale, 1000}};
  for (const Case& c : cases) EXPECT_EQ(HistoryChannel(c.component), c.channel) << c.component;
}

TEST_F(SceneAnimationTest, ATargetDriftsTheHeadLinearlyAndTheTextureRotates) {
  const auto& md = md::Data();
  const Vector4 target{0.5f, 0.25f, 1.0f, 0.75f};
  SetHistoryTarget(target);
  SceneRecord().Update();
  const float t = md.kHistoryTimeStep;
  // A step above 1 would pass the end of the drift on the first update, and the expected t *
  // target would no longer hold.
  ASSERT_LE(t, 1.0f);
  EXPECT_EQ(History().textureIndex, 1);
  EXPECT_FLOAT_EQ(History().entries[0].x, t * target.x);
  EXPECT_FLOAT_EQ(History().entries[0].w, t * target.w);
  EXPECT_EQ(Texel(0)[2], HistoryChannel(t * target.z));
  EXPECT_EQ(Texel(1)[2], 0u);  // the shift ran before the head moved
  SceneRecord().Update();
  EXPECT_EQ(History().textureIndex, 2);
  // The second update shifts the first head into entry 1 before it moves the head on, so entry 1
  // holds the value of one step.
  EXPECT_EQ(History().entries[1],
            (Vector4{t * target.x, t * target.y, t * target.z, t * target.w}));
  EXPECT_EQ(Texel(1)[0], HistoryChannel(t * target.x));
}

TEST_F(SceneAnimationTest, PastTheEndARandomTargetTakesOverAndTheFarEndFades) {
  const auto& md = md::Data();
  BackdropIntensity() = 2.0f;
  // With equal entries the shift changes nothing visible, so differences after the update come
  // from the fade or the head.
  for (auto& e : History().entries) e = {0.5f, 0.5f, 0.5f, 0.5f};
  History().time = 1.0f;  // the next step passes the end
  // Draws the number ahead of the update, then seeds again so that the update draws the same one.
  // Seed 7 gives 61, and 61 % 4 = 1 selects the row at floats 4 to 7.
  CrtSeed(7);
  const uint32_t r = static_cast<uint32_t>(CrtRand());
  CrtSeed(7);
  UpdateHistoryTexture();
  const float* row = &md.historyTargetTable[4 * (r % 4)];
  const float s = md.historyTargetScale;
  EXPECT_EQ(History().time, 0.0f);
  EXPECT_EQ(History().to,
            (Vector4{row[0] * s * 2.0f, row[1] * s * 2.0f, row[2] * s * 2.0f, row[3] * s * 2.0f}));
  EXPECT_EQ(History().entries[0], (Vector4{0.5f, 0.5f, 0.5f, 0.5f}));  // the drift restarts here
  // Entry 117 is the last one before the fade; 118 and 126 have been multiplied by the fade factor
  // once.
  EXPECT_FLOAT_EQ(History().entries[117].x, 0.5f);
  EXPECT_FLOAT_EQ(History().entries[118].x, 0.5f * md.kHistoryFade);
  EXPECT_FLOAT_EQ(History().entries[126].y, 0.5f * md.kHistoryFade);
  EXPECT_EQ(History().entries[127].z, 0.5f);  // never written by the update
  EXPECT_EQ(Texel(127)[0], HistoryChannel(0.5f));
}

// A component that is not a number, from a cue's colour or the beat intensity, becomes the
// rest value 0; the others are kept.
TEST_F(SceneAnimationTest, ATargetThatIsNotANumberDriftsTowardRest) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Infinities are replaced by 0 just as NaN is, component by component, while the finite 0.5
  // survives.
  SetHistoryTarget({nan, 0.5f, inf, -inf});
  EXPECT_EQ(History().to, (Vector4{0.0f, 0.5f, 0.0f, 0.0f}));

  History() = SceneHistory{};
  for (auto& e : History().entries) e = {0.5f, 0.5f, 0.5f, 0.5f};
  // NaN times any table value is NaN, so whichever row is drawn, the four components of the target
  // become 0.
  BackdropIntensity() = nan;
  for (int i = 0; i < 3; ++i) {
    History().time = 1.0f;  // a random target each step
    UpdateHistoryTexture();
    EXPECT_EQ(History().to, (Vector4{})) << i;
    // A new target restarts the drift from the current head, so the head keeps its 0.5 and no NaN
    // reaches it.
    EXPECT_EQ(History().entries[0], (Vector4{0.5f, 0.5f, 0.5f, 0.5f})) << i;
  }
}

TEST_F(SceneAnimationTest, APauseHoldsTheHistoryButNotTheBonus) {
  ForceBonus() = 1;
  Session().musicPauseReason = 1;
  // A non-zero target, so a head that moved during the pause would show.
  SetHistoryTarget({1.0f, 1.0f, 1.0f, 1.0f});
  SceneRecord().Update();
  EXPECT_GT(BonusFactor(), 0.0f);
  EXPECT_EQ(History().textureIndex, 0);
  EXPECT_EQ(History().entries[0].x, 0.0f);
  EXPECT_EQ(SceneAnimCounter(), 0);
}

TEST_F(SceneAnimationTest, AMissingHistoryTextureIsSkipped) {
  // The first update moves the index from 0 to 1, so this is the texture it would write.
  RenderResources().historyTextures[1] = nullptr;
  SceneRecord().Update();
  EXPECT_EQ(History().textureIndex, 1);
  // The index still advances past the gap, but the device's log shows no lock at all.
  EXPECT_TRUE(device_->log().Of(gpu::CallId::kTextureLockRect).empty());
}

}  // namespace
}  // namespace game
