// The frame: its passes' targets, clears and resolves as one trace, the shared present index,
// the switches, and the full-screen passes' constants.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "game/render/display_setup.h"
#include "runtime/gpu/call_log.h"
#include "tests/game/render/render_fixture.h"

namespace game {
namespace {

using loom::gpu::CallId;
using loom::gpu::CallRecord;

// Gives each test a complete display, noise image and particle output, the things a whole frame
// draws from, together with an empty call log.
class FrameTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    // The order matters: the display and its device come first, then the resources built on that
    // device. The log is cleared last so that the tests count only their own calls.
    RenderTest::SetUp();
    InitDisplay();
    NoiseImageRecord().Create();
    PublishParticleOutput();
    device().log().Clear();
  }
  void TearDown() override {
    // The noise record is global and outlives the test, so its pointers are dropped before the
    // base class takes the device down.
    NoiseImageRecord() = NoiseImage{};
    RenderTest::TearDown();
  }

  // The frame as passes: the target bound, its depth surface, each clear and each resolve.
  std::vector<std::string> PassTrace() {
    auto names = Names();
    // The noise target and image belong to the noise record and not to the display targets, so
    // their addresses are added to the name table here.
    names[reinterpret_cast<uint64_t>(NoiseImageRecord().imageTarget)] = "noiseTarget";
    names[reinterpret_cast<uint64_t>(NoiseImageRecord().image)] = "noiseImage";
    auto name = [&names](uint64_t address) {
      auto it = names.find(address);
      // An unknown address becomes a question mark, so a wrong target shows up as a readable
      // difference in the trace.
      return it == names.end() ? std::string("?") : it->second;
    };
    std::vector<std::string> trace;
    for (const CallRecord& call : device().log().Snapshot()) {
      char flags[16];
      switch (call.id) {
        case CallId::kSetRenderTarget:
          trace.push_back("target " + name(call.args[1]));
          break;
        case CallId::kSetDepthStencilSurface:
          // A depth surface is joined to the newest trace entry, which relies on its target having
          // been bound just before. Unbinding depth passes null and adds nothing, so a pass
          // without depth reads as the target's name alone.
          if (call.args[0] != 0) trace.back() += " + " + name(call.args[0]);
          break;
        case CallId::kClear:
          // Flags are printed in hexadecimal without a prefix, so the value 63 appears in the
          // expected list as 3F.
          std::snprintf(flags, sizeof(flags), "%llX",
                        static_cast<unsigned long long>(call.args[2]));
          trace.push_back(std::string("clear ") + flags);
          break;
        case CallId::kResolve:
          std::snprintf(flags, sizeof(flags), "%llX",
                        static_cast<unsigned long long>(call.args[0]));
          trace.push_back(std::string("resolve ") + flags + " " + name(call.args[2]));
          break;
        default:
          break;
      }
    }
    return trace;
  }
};

TEST_F(FrameTest, PassesBindClearAndResolveInTheFrameOrder) {
  RenderFrame();
  // Order is the point here. Depth is resolved before colour in both the reflection and the scene,
  // and each of those targets is then bound a second time without depth. The blur target is used
  // twice in a row, and the display target twice with the downsample between, so each result must
  // reach its texture before the target is reused.
  const std::vector<std::string> expected = {"target noiseTarget",
                                             "resolve 0 noiseImage",
                                             "target rippleTarget",
                                             "clear F",
                                             "resolve 100 rippleTexture",
                                             "resolve 100 rippleTexture",
                                             "target smokeTarget",
                                             "clear F",
                                             "resolve 100 smokeTexture",
                                             "target reflectionTarget + reflectionDepthSurface",
                                             "clear 3F",
                                             "resolve 14 reflectionDepthTexture",
                                             "resolve 300 reflectionTexture",
                                             "target reflectionTarget",
                                             "resolve 100 reflectionTexture",
                                             "target sceneTarget + sceneDepthSurface",
                                             "clear 3F",
                                             "resolve 14 sceneDepthTexture",
                                             "resolve 300 sceneTexture",
                                             "target sceneTarget",
                                             "resolve 100 sceneTexture",
                                             "target blurTarget",
                                             "resolve 100 blurTexture",
                                             "target blurTarget",
                                             "resolve 100 blurTexture",
                                             "target displayTarget",
                                             "resolve 100 compositeTexture",
                                             "target downsampleTarget",
                                             "resolve 100 downsampleTexture",
                                             "target displayTarget",
                                             "resolve 100 front0"};
  EXPECT_EQ(PassTrace(), expected);

  // Every clear and resolve of the frame uses the same values.
  for (const CallRecord& clear : device().log().Of(CallId::kClear)) {
    EXPECT_EQ(clear.args[0], 0u);
    EXPECT_EQ(clear.args[3], 0u);
    // The log keeps arguments as integers, so a float is compared through its bits: 1.0f is
    // 0x3F800000.
    EXPECT_EQ(clear.args[4], std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(clear.args[5], 0xFFu);
  }
  // The noise pass's resolve clears nothing and names stencil 0; the frame's own use 0xFF.
  const auto resolves = device().log().Of(CallId::kResolve);
  ASSERT_FALSE(resolves.empty());
  EXPECT_EQ(resolves[0].args[7], 0u);
  // Starts at the second entry because the noise pass comes first in the frame and its resolve has
  // values of its own.
  for (const CallRecord& resolve : std::vector<CallRecord>(resolves.begin() + 1, resolves.end())) {
    EXPECT_EQ(resolve.args[1], 0u);
    EXPECT_EQ(resolve.args[6], std::bit_cast<uint32_t>(1.0f));
    EXPECT_EQ(resolve.args[7], 0xFFu);
  }
  const auto gprs = device().log().Of(CallId::kSetShaderGPRAllocation);
  // Both settings share out the same total of 128 registers, first 32 and 96, then 64 and 64. The
  // second call returns the device to an even split before the frame ends.
  ASSERT_EQ(gprs.size(), 2u);
  EXPECT_EQ(gprs[0].args[1], 32u);
  EXPECT_EQ(gprs[0].args[2], 96u);
  EXPECT_EQ(gprs[1].args[1], 64u);
  EXPECT_EQ(gprs[1].args[2], 64u);
  EXPECT_EQ(device().log().Of(CallId::kSwap).size(), 1u);
}

TEST_F(FrameTest, FramesAndOtherPresentsShareTheFrontIndex) {
  const DisplayTargets& d = Display();
  RenderFrame();
  // A present made outside RenderFrame must move the same index. If it kept its own, the next
  // frame would swap to the buffer already on show.
  PresentDisplayFrame(Display());  // a loading or disc-error frame
  RenderFrame();
  RenderFrame();
  const auto swaps = device().log().Of(CallId::kSwap);
  ASSERT_EQ(swaps.size(), 4u);
  // Three front buffers are used in turn, so the fourth present wraps to buffer 0.
  const int order[4] = {0, 1, 2, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(swaps[i].args[0], reinterpret_cast<uint64_t>(d.frontBuffers[order[i]])) << i;
  }
  // The index names the buffer for the next present: four presents from 0 give 4 mod 3 = 1.
  EXPECT_EQ(d.frontIndex, 1);
}

TEST_F(FrameTest, SwitchesLeaveOutTheirSteps) {
  struct Case {
    const char* what;
    uint8_t composite, overlay, wireframe;
    size_t resolves;  // the noise pass has one, the composite chain three
    size_t fillModes;
    bool overlayDrawn;
  };
  // Fifteen is the number of resolve lines in the full trace above, and losing the composite
  // chain's three leaves twelve. The overlay has no resolve of its own, so turning it off keeps
  // fifteen and has to be detected by its alpha test call instead.
  const Case cases[] = {
      {"all on", 1, 1, 0, 15, 0, true},
      {"composite off", 0, 1, 0, 12, 0, true},
      {"overlay off", 1, 0, 0, 15, 0, false},
      {"wireframe", 1, 1, 1, 15, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three switches are written for every row, so no row depends on what the one before it
    // left behind.
    FrameConfig().compositeEnabled = c.composite;
    FrameConfig().showGameOverlay = c.overlay;
    FrameConfig().debugWireframe = c.wireframe;
    device().log().Clear();
    RenderFrame();
    EXPECT_EQ(device().log().Of(CallId::kResolve).size(), c.resolves);
    size_t fillModes = 0;
    size_t alphaTests = 0;  // after the last target is bound: the overlay's
    std::vector<uint64_t> fills;
    for (const CallRecord& call : device().log().Snapshot()) {
      // Restarting the count at each target bind leaves only the calls made after the last one,
      // which is the display target the overlay is drawn on.
      if (call.id == CallId::kSetRenderTarget) alphaTests = 0;
      if (call.id != CallId::kSetRenderState) continue;
      if (call.state == static_cast<uint8_t>(loom::gpu::RS::kFillMode))
        fills.push_back(call.args[0]);
      if (call.state == static_cast<uint8_t>(loom::gpu::RS::kAlphaTestEnable)) ++alphaTests;
    }
    fillModes = fills.size();
    EXPECT_EQ(fillModes, c.fillModes);
    if (c.wireframe != 0) {
      // Wireframe is set once and put back to 0 within the same frame, so the next frame does not
      // start with it on.
      EXPECT_EQ(fills, (std::vector<uint64_t>{0x25, 0}));
    }
    EXPECT_EQ(alphaTests, c.overlayDrawn ? 1u : 0u);
  }
}

// The Gaussian blur's taps: a diamond of radius 2 holds 13, in the loops' order, normalised;
// the rest are zero.
TEST_F(FrameTest, SecondBlurTakesTheDiamondsTapsNormalised) {
  RenderCompositeChain();
  size_t blocks = 0;
  for (const CallRecord& call : device().log().Of(CallId::kSetPixelShaderConstantF)) {
    // Each blur uploads one block of 16 offsets and one of 16 weights, so two blurs make four
    // blocks.
    if (call.args[2] == 16) ++blocks;
  }
  EXPECT_EQ(blocks, 4u);  // offsets and weights of both blurs
  // The device's bank after the chain: the composite sets only c0-c3, so c4-c31 still hold
  // the second blur's taps.
  const auto& bank = device().state().pixelConstants;
  const RenderState& s = RenderStateRecord();
  // These are the pairs with |x| + |y| no greater than 2, with x in the outer loop and y in the
  // inner: rows of 1, 3, 5, 3 and 1 make 13. The position in this list is also the tap's register
  // number.
  const int expected[13][2] = {{-2, 0}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -2}, {0, -1}, {0, 0},
                               {0, 1},  {0, 2},   {1, -1}, {1, 0},  {1, 1},  {2, 0}};
  float sum = 0.0f;
  // Offsets occupy c0 to c15 and weights c16 to c31. A register is four floats, so tap 0's weight
  // is at float 64.
  for (int n = 0; n < 16; ++n) sum += bank[(16 + n) * 4];
  EXPECT_NEAR(sum, 1.0f, 1e-5f);
  // Begins at tap 4 because the composite has since overwritten c0 to c3, where the first four
  // offsets were.
  for (int n = 4; n < 13; ++n) {
    // Offsets are whole texels divided by the blur target's size: tap 4 is (0, -2), which on a
    // target 360 high gives a y of about -0.0056.
    EXPECT_FLOAT_EQ(bank[n * 4 + 0],
                    static_cast<float>(expected[n][0]) / static_cast<float>(s.blur.width))
        << n;
    EXPECT_FLOAT_EQ(bank[n * 4 + 1],
                    static_cast<float>(expected[n][1]) / static_cast<float>(s.blur.height))
        << n;
  }
  const float centre = GaussianWeight(0, 0, 1.0f);
  const float edge = GaussianWeight(2, 0, 1.0f);
  // Dividing one weight by another cancels the normalising factor, so the raw function can be
  // compared with the bank. Tap 6 is the centre and tap 0 is (-2, 0), whose weight equals that of
  // (2, 0) by symmetry. With a kRandSpan of 2 the ratio is e squared, about 7.39.
  EXPECT_NEAR(bank[(16 + 6) * 4] / bank[(16 + 0) * 4], centre / edge, 1e-4f);
  // Taps 13 to 15 are padding. Their zero weights keep a sum over all 16 equal to the sum over the
  // 13 real ones.
  for (int n = 13; n < 16; ++n) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(bank[n * 4 + k], 0.0f);
      EXPECT_EQ(bank[(16 + n) * 4 + k], 0.0f);
    }
  }
}

TEST(GaussianWeightTest, FollowsTheNormalDensity) {
  // The function's constants come from the data table, so it must be loaded before the first call.
  md::LoadSynthetic();
  const float two = md::Data().kRandSpan;
  const float twoPi = md::Data().kTwoPi;
  EXPECT_FLOAT_EQ(GaussianWeight(0, 0, 1), 1.0f / std::sqrt(twoPi));
  // The exponent is the squared distance, 1 + 1, over twice the squared third argument. With
  // constants of 2 and 2 pi this is exp(-0.25) / sqrt(8 pi), about 0.155.
  EXPECT_FLOAT_EQ(GaussianWeight(1, 1, 2), std::exp(-2.0f / (two * 4)) / std::sqrt(twoPi * 4));
}

TEST_F(FrameTest, OutlineRangeFollowsTheFrozenMeters) {
  struct Case {
    int32_t variant;
    uint8_t frozen0, frozen1;
    float expected[4];
  };
  const float h = md::Data().kMidpoint;
  // Only variant 0 narrows the range: player 0 frozen gives 0 to the midpoint, player 1 frozen the
  // midpoint to 1. The other variants keep 0 to 1 whatever the flags say, as the row with both
  // meters frozen shows.
  const Case cases[] = {
      {-1, 1, 0, {0, 1, 0, 0}}, {0, 1, 0, {0, h, 0, 0}}, {0, 0, 1, {h, 1, 0, 0}},
      {1, 1, 1, {0, 1, 0, 0}},  {1, 0, 0, {0, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.variant << " " << int{c.frozen0} << int{c.frozen1});
    Session().twoPlayerVariant = c.variant;
    Session().players[0].meterFrozen = c.frozen0;
    Session().players[1].meterFrozen = c.frozen1;
    RenderOutlinePass(nullptr, nullptr, nullptr, RenderStateRecord().scene);
    const auto& bank = device().state().pixelConstants;
    // The range is read from c4, which is floats 16 to 19 of the bank.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bank[4 * 4 + k], c.expected[k]) << k;
  }
}

TEST_F(FrameTest, FullScreenQuadRestoresTheStatesItChanges) {
  namespace gpu = loom::gpu;
  // Both samplers are first given values that differ from the ones expected below, so the checks
  // fail unless the draw writes them. The address mode goes from 2 to 0, which shows that the draw
  // leaves fixed values behind and does not bring back the caller's.
  gpu::D3DDevice_SetSamplerState_AddressU(Display().device, 1, 2);
  gpu::D3DDevice_SetSamplerState_MagFilter(Display().device, 0, 0);
  DrawFullScreenQuad(1, 64.0f, 32.0f);
  const gpu::DeviceState& state = device().state();
  EXPECT_EQ(state.SamplerState(0, gpu::SS::kMagFilter), 1u);
  EXPECT_EQ(state.SamplerState(0, gpu::SS::kAddressU), 0u);
  EXPECT_EQ(state.SamplerState(1, gpu::SS::kAddressU), 0u);
  EXPECT_EQ(state.RenderState(gpu::RS::kZEnable), 1u);
  EXPECT_EQ(state.RenderState(gpu::RS::kViewportEnable), 1u);
  EXPECT_EQ(state.RenderState(gpu::RS::kHalfPixelOffset), 0u);
  const auto begins = device().log().Of(CallId::kBeginVertices);
  ASSERT_EQ(begins.size(), 1u);
  // One primitive of four vertices, 24 bytes each, so 96 bytes of vertex data.
  EXPECT_EQ(begins[0].args[0], 13u);
  EXPECT_EQ(begins[0].args[1], 4u);
  EXPECT_EQ(begins[0].args[2], 24u);
}

TEST_F(FrameTest, EmptyFadeListDrawsNothingAndAFullMarkIsAPoint) {
  FadeList list(4);
  DrawOverlay2D(list);
  // An empty list must return before any state is touched, not merely skip the draw, so the whole
  // log is checked.
  EXPECT_TRUE(device().log().Snapshot().empty());
  list.Add(0.25f, -0.5f, 2.0f);
  Game().projectionMatrix = Matrix::Identity();
  DrawOverlay2D(list);
  EXPECT_EQ(device().log().Of(CallId::kBeginVertices).size(), 1u);
  EXPECT_EQ(device().log().Of(CallId::kEndVertices).size(), 1u);
}

}  // namespace
}  // namespace game
