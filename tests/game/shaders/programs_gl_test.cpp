// The shader set's programs on the GL back end: every slot links, and the full-screen and
// overlay programs draw what their formulas give for constant inputs.
#include <cmath>
#include <cstring>
#include <vector>

#include "game/foundation/display_targets.h"
#include "game/render/shader_slots.h"
#include "game/shaders/shader_set.h"
#include "game/shaders/slot_tables.h"
#include "tests/runtime/gpu/gl_fixture.h"
#include "tests/support/log_capture.h"

namespace game::shaders {
namespace {

namespace gpu = loom::gpu;

struct Rgba {
  float r, g, b, a;
};

uint32_t Word(const Rgba& c) {
  auto q = [](float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

Rgba FromWord(uint32_t w) {
  return {((w >> 16) & 0xFF) / 255.0f, ((w >> 8) & 0xFF) / 255.0f, (w & 0xFF) / 255.0f,
          (w >> 24) / 255.0f};
}

Rgba Mix(const Rgba& a, const Rgba& b, float t) {
  return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b),
          a.a + t * (b.a - a.a)};
}

class ShaderProgramsTest : public gpu::testing::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    if (d_ == nullptr) return;
    Display().device = d_;
    CreateShaderSet();
    target_ = Target(kSize, kSize);
    gpu::D3DDevice_SetRenderTarget(d_, 0, target_);
    gpu::D3DDevice_Clear(d_, 0, nullptr, gpu::kClearTarget, 0, 1.0f, 0, 0);
  }
  void TearDown() override {
    ShaderSlots() = {};
    Display() = DisplayTargets{};
    GlDeviceTest::TearDown();
  }
  gpu::D3DBaseTexture* Uniform(uint32_t argb) { return UniformTexture(kSize, argb); }
  void ExpectNear(uint32_t actual, const Rgba& expected, const std::string& name) {
    const Rgba a = FromWord(actual);
    const float tolerance = 2.0f / 255.0f + 1e-4f;
    EXPECT_NEAR(a.r, std::clamp(expected.r, 0.0f, 1.0f), tolerance) << name << " red";
    EXPECT_NEAR(a.g, std::clamp(expected.g, 0.0f, 1.0f), tolerance) << name << " green";
    EXPECT_NEAR(a.b, std::clamp(expected.b, 0.0f, 1.0f), tolerance) << name << " blue";
    EXPECT_NEAR(a.a, std::clamp(expected.a, 0.0f, 1.0f), tolerance) << name << " alpha";
  }
  static constexpr uint32_t kSize = 16;
  gpu::D3DSurface* target_ = nullptr;
};

TEST_F(ShaderProgramsTest, EverySlotCompilesAndLinks) {
  fwk::test::CategoryCapture gpuLog("gpu", spdlog::level::warn);
  for (const SlotTable& slot : SlotTables()) {
    BindShaderSlot(static_cast<ShaderSlotId>(slot.slot));
    std::vector<uint8_t> zeros(size_t{slot.stride} * 3, 0);
    void* v = gpu::D3DDevice_BeginVertices(d_, gpu::kTriangleList, 3, slot.stride);
    ASSERT_NE(v, nullptr);
    std::memcpy(v, zeros.data(), zeros.size());
    gpu::D3DDevice_EndVertices(d_);
    (void)Read(target_);
    EXPECT_TRUE(gpuLog.Texts().empty())
        << "slot " << slot.slot << ": " << (gpuLog.Texts().empty() ? "" : gpuLog.Texts()[0]);
    if (!gpuLog.Texts().empty()) break;
  }
}

// Full-screen passes over uniform textures: the centre pixel against the formula.
TEST_F(ShaderProgramsTest, FullScreenProgramsFollowTheirFormulas) {
  struct Texel {
    uint32_t sampler;
    uint32_t argb;
  };
  struct Constant {
    uint32_t reg;
    Rgba value;
  };
  struct Case {
    const char* name;
    ShaderSlotId slot;
    std::vector<Texel> textures;
    std::vector<Constant> constants;
    Rgba expected;
  };
  const uint32_t c = 0xFF8040C0u;
  const Rgba cf = FromWord(c);
  const Rgba sharp = FromWord(0x80204060u);
  const Rgba blur = FromWord(0xFFC0A080u);
  auto scaled = [](Rgba x, float s) { return Rgba{x.r * s, x.g * s, x.b * s, x.a * s}; };
  std::vector<Constant> blurWeights;
  for (uint32_t i = 0; i < 16; ++i) {
    blurWeights.push_back({i, {0.0f, 0.0f, 0.0f, 0.0f}});
    blurWeights.push_back({16 + i, {1.0f / 16, 1.0f / 16, 1.0f / 16, 1.0f / 16}});
  }
  const Rgba smoke = FromWord(0xFF00FF00u);
  const float depth = FromWord(0xFFCCCCCCu).r;
  const float kDepth =
      std::clamp(sharp.a * 0.5f + std::clamp(2.0f * (depth - 0.6f), 0.0f, 1.0f), 0.0f, 1.0f);
  const Rgba dofAtDepth = Mix(sharp, blur, kDepth);
  // Ripple red and blue 0x80: a displacement of 1/255 of 0.05 and a highlight of 0.0008.
  const float h = 0.2f * (2.0f * (128.0f / 255.0f) - 1.0f);
  const Rgba smokeDimmed = scaled(smoke, 0.75f);
  const Rgba compositeOut{dofAtDepth.r + (smokeDimmed.r - dofAtDepth.r) * smokeDimmed.a + h,
                          dofAtDepth.g + (smokeDimmed.g - dofAtDepth.g) * smokeDimmed.a + h,
                          dofAtDepth.b + (smokeDimmed.b - dofAtDepth.b) * smokeDimmed.a + h,
                          dofAtDepth.a + h};
  const std::vector<Case> cases = {
      {"copy", SHADER_COPY, {{0, 0x80402010u}}, {}, FromWord(0x80402010u)},
      {"image of a uniform picture", SHADER_IMAGE, {{0, 0x80402010u}}, {}, FromWord(0x80402010u)},
      {"downsample of a constant",
       SHADER_DOWNSAMPLE,
       {{0, c}},
       {{0, {1.0f / kSize, 0, 0, 0}}},
       scaled(cf, 0.995f)},
      {"glow with factor 0",
       SHADER_GLOW,
       {{0, 0x80402010u}, {1, 0xFFFFFFFFu}},
       {{8, {2, 0, 0, 0}}, {9, {0, 0, 0, 0}}},
       FromWord(0x80402010u)},
      {"glow adds the shaped blur",
       SHADER_GLOW,
       {{0, 0x00000000u}, {1, 0x80808080u}},
       {{8, {2, 0, 0, 0}}, {9, {1, 0, 0, 0}}},
       scaled(Rgba{1, 1, 1, 1}, std::pow(0.995f * 128.0f / 255.0f, 2.0f))},
      {"glow where the blur is 0",
       SHADER_GLOW,
       {{0, 0x40404040u}, {1, 0x00000000u}},
       {{8, {0.5f, 0, 0, 0}}, {9, {1, 0, 0, 0}}},
       FromWord(0x40404040u)},
      {"blur of equal weights", SHADER_BLUR, {{0, c}}, blurWeights, cf},
      {"simple composite",
       SHADER_COMPOSITE_SIMPLE,
       {{0, Word(sharp)}, {1, 0xFFCCCCCCu}, {2, Word(blur)}},
       {{0, {2, 0, 0, 0}}, {1, {0.6f, 0, 0, 0}}, {2, {0.5f, 0, 0, 0}}},
       dofAtDepth},
      {"simple composite, near and no bonus",
       SHADER_COMPOSITE_SIMPLE,
       {{0, Word(sharp)}, {1, 0xFF333333u}, {2, Word(blur)}},
       {{0, {2, 0, 0, 0}}, {1, {0.6f, 0, 0, 0}}, {2, {0, 0, 0, 0}}},
       sharp},
      {"composite dims the smoke by the noise",
       SHADER_COMPOSITE,
       {{0, Word(sharp)},
        {1, 0xFFCCCCCCu},
        {2, Word(blur)},
        {3, Word(smoke)},
        {4, 0xFFFFFFFFu},
        {5, 0xFF808080u}},
       {{0, {2, 0, 0, 0}}, {1, {0.6f, 0, 0, 0}}, {2, {0.5f, 0, 0, 0}}, {3, {0, 0, 0, 0}}},
       compositeOut},
      {"distort by a flat normal", SHADER_DISTORT, {{0, c}, {5, 0xFF808080u}}, {}, cf},
      {"height to normal of a flat map",
       SHADER_HEIGHT_TO_NORMAL,
       {{0, 0xFF5A5A5Au}},
       {},
       {0.5f, 1.0f, 0.5f, 1.0f}},
  };
  for (const Case& test : cases) {
    gpu::D3DDevice_Clear(d_, 0, nullptr, gpu::kClearTarget, 0, 1.0f, 0, 0);
    BindShaderSlot(test.slot);
    for (const Texel& t : test.textures) gpu::D3DDevice_SetTexture(d_, t.sampler, Uniform(t.argb));
    for (const Constant& k : test.constants) {
      const float v[4] = {k.value.r, k.value.g, k.value.b, k.value.a};
      gpu::D3DDevice_SetPixelShaderConstantF(d_, k.reg, v, 1);
    }
    DrawScreenQuad(kSize, kSize);
    ExpectNear(Read(target_).ArgbAt(kSize / 2, kSize / 2), test.expected, test.name);
    for (const Texel& t : test.textures) gpu::D3DDevice_SetTexture(d_, t.sampler, nullptr);
  }
}

TEST_F(ShaderProgramsTest, TheOverlayRingPeaksAtThreeQuartersOfItsRadius) {
  constexpr uint32_t kRing = 64;
  gpu::D3DSurface* target = Target(kRing, kRing);
  gpu::D3DDevice_SetRenderTarget(d_, 0, target);
  gpu::D3DDevice_Clear(d_, 0, nullptr, gpu::kClearTarget, 0, 1.0f, 0, 0);
  BindShaderSlot(SHADER_OVERLAY_2D);
  gpu::D3DDevice_SetRenderState_ZEnable(d_, 0);
  // x, y, u, v, intensity: one quad over the target.
  const float quad[4][5] = {{-1, 1, 0, 0, 1}, {1, 1, 1, 0, 1}, {1, -1, 1, 1, 1}, {-1, -1, 0, 1, 1}};
  void* v = gpu::D3DDevice_BeginVertices(d_, gpu::kQuadList, 4, 20);
  ASSERT_NE(v, nullptr);
  std::memcpy(v, quad, sizeof(quad));
  gpu::D3DDevice_EndVertices(d_);
  const loom::image::RgbaImage image = Read(target);
  auto value = [&](uint32_t x, uint32_t y) { return FromWord(image.ArgbAt(x, y)).r; };
  // Pixel centres lie on whole coordinates (no half-pixel offset): pixel x samples u = x / 64.
  auto expected = [](uint32_t x, uint32_t y) {
    const float cx = 2.0f * x / kRing - 1.0f;
    const float cy = 2.0f * y / kRing - 1.0f;
    const float r = std::sqrt(cx * cx + cy * cy);
    const float t = std::clamp(2.0f * r - 1.0f, 0.0f, 1.0f);
    return 16.0f * t * t * (1.0f - t) * (1.0f - t);
  };
  for (const auto& [x, y] : std::vector<std::pair<uint32_t, uint32_t>>{
           {32, 32}, {0, 0}, {56, 32}, {48, 32}, {32, 8}, {44, 44}, {60, 32}}) {
    EXPECT_NEAR(value(x, y), expected(x, y), 2.0f / 255.0f + 1e-4f) << x << "," << y;
  }
  EXPECT_GT(value(56, 32), 0.99f);  // r = 0.75
  EXPECT_LT(value(32, 32), 0.01f);
}

}  // namespace
}  // namespace game::shaders
