// The shader set's programs on the GL back end: every slot links, and every distinct program
// draws what its formula gives for constant inputs.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/foundation/display_targets.h"
#include "game/render/display_setup.h"
#include "game/render/shader_slots.h"
#include "game/shaders/shader_set.h"
#include "game/shaders/slot_tables.h"
#include "tests/runtime/gpu/gl_fixture.h"
#include "tests/support/log_capture.h"

namespace game::shaders {
namespace {

namespace gpu = loom::gpu;

// Serves both as a colour and as a shader register's four floats in x, y, z, w order, so its
// values may lie outside 0 to 1.
struct Rgba {
  float r, g, b, a;
};

// Packs a colour as 0xAARRGGBB. Each channel is clamped before it is scaled, so an out-of-range
// value can't spill into its neighbour's byte, and then rounded to the nearest level: 0.5 gives
// 127.5, which lround takes up to 128, or 0x80.
uint32_t Word(const Rgba& c) {
  auto q = [](float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return q(c.a) << 24 | q(c.r) << 16 | q(c.g) << 8 | q(c.b);
}

// The inverse of Word: a byte divided by 255 rounds back to the same byte. The 0x80 bytes in the
// cases below therefore stand for 128/255, about 0.502, and not for 0.5.
Rgba FromWord(uint32_t w) {
  return {((w >> 16) & 0xFF) / 255.0f, ((w >> 8) & 0xFF) / 255.0f, (w & 0xFF) / 255.0f,
          (w >> 24) / 255.0f};
}

// Gives a at t = 0 and b at t = 1, alpha included. t isn't clamped, so the caller must keep it
// within 0 to 1.
Rgba Mix(const Rgba& a, const Rgba& b, float t) {
  return {a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b),
          a.a + t * (b.a - a.a)};
}

// Gives each test a device, the shader set and a cleared 16 by 16 target. The slots and the
// display targets are process-wide state, which SetUp fills and TearDown empties around each test.
class ShaderProgramsTest : public gpu::testing::GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // The base fixture can leave d_ null; the rest of the set-up needs a device and is skipped
    // then.
    if (d_ == nullptr) return;
    // Stored before CreateShaderSet, which is passed no device of its own.
    Display().device = d_;
    CreateShaderSet();
    target_ = Target(kSize, kSize);
    gpu::D3DDevice_SetRenderTarget(d_, 0, target_);
    gpu::D3DDevice_Clear(d_, 0, nullptr, gpu::kClearTarget, 0, 1.0f, 0, 0);
  }
  void TearDown() override {
    // Both globals are emptied before the base class tears down, so neither still refers to this
    // test's device or shaders when the next test starts.
    ShaderSlots() = {};
    Display() = DisplayTargets{};
    GlDeviceTest::TearDown();
  }
  // With the same colour in all its texels, neither the texture coordinate nor the filter affects
  // what a program reads, and the arithmetic alone decides the result.
  gpu::D3DBaseTexture* Uniform(uint32_t argb) { return UniformTexture(kSize, argb); }
  // Compares a pixel read back with a formula's result, channel by channel. The expected value is
  // clamped because the target holds only 0 to 1, while a formula may go past 1. The default
  // tolerance is two 8-bit levels.
  void ExpectNear(uint32_t actual, const Rgba& expected, const std::string& name,
                  float channelTolerance = 2.0f / 255.0f) {
    const Rgba a = FromWord(actual);
    // The extra 1e-4 absorbs float rounding, so a channel exactly two levels off still passes.
    const float tolerance = channelTolerance + 1e-4f;
    EXPECT_NEAR(a.r, std::clamp(expected.r, 0.0f, 1.0f), tolerance) << name << " red";
    EXPECT_NEAR(a.g, std::clamp(expected.g, 0.0f, 1.0f), tolerance) << name << " green";
    EXPECT_NEAR(a.b, std::clamp(expected.b, 0.0f, 1.0f), tolerance) << name << " blue";
    EXPECT_NEAR(a.a, std::clamp(expected.a, 0.0f, 1.0f), tolerance) << name << " alpha";
  }

 public:
  // Public because WriteVertex, a free function outside the class, uses it as the point size.
  static constexpr uint32_t kSize = 16;
  // A texture of `top` in the rows above `boundary` and `bottom` from it on.
  gpu::D3DBaseTexture* Split(uint32_t top, uint32_t bottom, uint32_t boundary) {
    gpu::D3DBaseTexture* t = Texture(kSize, kSize, gpu::kFormatARGB8Swapped);
    gpu::D3DLockedRect rect;
    gpu::D3DTexture_LockRect(t, 0, &rect, nullptr, 0);
    for (uint32_t y = 0; y < kSize; ++y) {
      // Rows lie rect.pitch bytes apart, which may be more than kSize * 4, so the step is taken on
      // a byte pointer before the cast to words.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) + y * rect.pitch);
      for (uint32_t x = 0; x < kSize; ++x) row[x] = y < boundary ? top : bottom;
    }
    gpu::D3DTexture_UnlockRect(t, 0);
    return t;
  }

 protected:
  // Bound as render target 0 by SetUp. A test that needs another size binds its own target and
  // reads that one back instead.
  gpu::D3DSurface* target_ = nullptr;
};

// Draws one triangle with each slot's programs and reads the target back, so that a program has
// really been used before the log is looked at. A warning or error in the "gpu" category is the
// sign of failure; the pixels aren't checked.
TEST_F(ShaderProgramsTest, EverySlotCompilesAndLinks) {
  // Must exist before the first draw, since it has to catch the messages the draws below cause.
  fwk::test::CategoryCapture gpuLog("gpu", spdlog::level::warn);
  for (const SlotTable& slot : SlotTables()) {
    BindShaderSlot(static_cast<ShaderSlotId>(slot.slot));
    // Three identical all-zero vertices fit a layout of any stride, and as they coincide the
    // triangle has no area.
    std::vector<uint8_t> zeros(size_t{slot.stride} * 3, 0);
    void* v = gpu::D3DDevice_BeginVertices(d_, gpu::kTriangleList, 3, slot.stride);
    ASSERT_NE(v, nullptr);
    std::memcpy(v, zeros.data(), zeros.size());
    gpu::D3DDevice_EndVertices(d_);
    (void)Read(target_);
    EXPECT_TRUE(gpuLog.Texts().empty())
        << "slot " << slot.slot << ": " << (gpuLog.Texts().empty() ? "" : gpuLog.Texts()[0]);
    // The captured texts pile up over the loop, so going on after a failure would blame the later
    // slots for the first one's message.
    if (!gpuLog.Texts().empty()) break;
  }
}

constexpr uint32_t kNoiseVolumeFormat = 0x18280086u;  // 8:8:8:8, as the noise pass's volume

// What a case draws: the renderer's screen quad, a quad over the target in the slot's own vertex
// layout, or one point sprite over the whole target.
enum class Geometry { kScreen, kQuad, kPoint };

// The corners' attributes besides the position: the same at every corner, so only the
// position varies over the quad.
struct Attributes {
  // colour0 goes to the colour element with usage index 0, colour1 to one with any other index.
  // The defaults, opaque white and all zero, are neutral for a product and for a sum.
  Rgba colour0{1, 1, 1, 1};
  Rgba colour1{0, 0, 0, 0};
  float texcoord1 = 0.0f;  // the one-component TEXCOORD1
};

// One binding of a case: the sampler, and the word that fills the whole texture bound to it.
struct Texel {
  uint32_t sampler;
  uint32_t argb;
};
// One register of four floats. A list is uploaded in order, so a second entry for the same
// register overrides the first; outsideTheBonus relies on this.
struct Constant {
  uint32_t reg;
  Rgba value;
};

// One row of the table in EveryProgramFollowsItsFormula. The loop there doesn't reset shader
// constants between rows, so a row has to list the registers its result depends on.
struct ProgramCase {
  const char* name;
  ShaderSlotId slot;
  Geometry geometry;
  std::vector<Texel> textures;
  std::vector<Constant> pixelConstants;
  std::vector<Constant> vertexConstants;
  Rgba expected;  // at the centre pixel
  Attributes attributes = {};
  float tolerance = 2.0f / 255.0f;
};

uint32_t ColourWord(const Rgba& c) { return Word(c); }

// Writes one vertex of `slot`'s layout at clip position (x, y): the mesh normal is (0, 0, 1), so
// the world rows' z components give the world normal and their w the world position.
void WriteVertex(const SlotTable& slot, float x, float y, const Attributes& a, uint8_t* out) {
  // Cleared first, so an element that the switch doesn't fill reads as zero and not as whatever
  // the vertex buffer held.
  std::memset(out, 0, slot.stride);
  for (const gpu::D3DVertexElement& e : slot.elements) {
    // The element list ends with a marker entry, whose offset and type must not be used.
    if (e.stream == gpu::kEndStream) break;
    uint8_t* at = out + e.offset;
    // Copies as many floats as it is given, so the count must match the element's declared type; a
    // longer list would overwrite the element after it. memcpy also makes no demand on the
    // alignment of the offset.
    const auto floats = [at](std::initializer_list<float> values) {
      std::memcpy(at, values.begin(), values.size() * sizeof(float));
    };
    switch (e.usage) {
      case gpu::kUsagePosition:
        if (e.type == gpu::kDeclFloat2) floats({x, y});
        if (e.type == gpu::kDeclFloat3) floats({x, y, 0.0f});
        if (e.type == gpu::kDeclFloat4) floats({x, y, 0.0f, 1.0f});
        break;
      case gpu::kUsageNormal: {
        // 511 is the largest value of a signed ten-bit field, and the shift puts it in the top ten
        // bits: z is 1, while x and y in the lower bits stay 0.
        const uint32_t packed = 511u << 22;
        std::memcpy(at, &packed, 4);
        break;
      }
      case gpu::kUsageTexCoord:
        if (e.usageIndex == 1) {
          floats({a.texcoord1});
        } else if (e.type == gpu::kDeclHalf2) {
          // A fixed coordinate at the middle of the texture, the same at every corner.
          const uint16_t half[2] = {0x3800, 0x3800};  // 0.5
          std::memcpy(at, half, 4);
        } else {
          // Turns the clip position into a texture coordinate with v running down: (-1, 1) gives
          // (0, 0), (1, -1) gives (1, 1), and the single vertex of a point at (0, 0) gives the
          // middle.
          floats({0.5f * x + 0.5f, 0.5f - 0.5f * y});
        }
        break;
      case gpu::kUsageColour: {
        const Rgba& c = e.usageIndex == 0 ? a.colour0 : a.colour1;
        if (e.type == gpu::kDeclFloat4) {
          floats({c.r, c.g, c.b, c.a});
        } else {
          // A packed element holds 8 bits per channel, so a colour that isn't a whole number of
          // levels is rounded here; FromWord colours pass through exactly.
          const uint32_t word = ColourWord(c);
          std::memcpy(at, &word, 4);
        }
        break;
      }
      case gpu::kUsagePointSize:
        // 16 pixels, as wide as the target, so one sprite placed at the centre covers all of it.
        floats({static_cast<float>(ShaderProgramsTest::kSize)});
        break;
      default:
        break;
    }
  }
}

// Three-component arithmetic in the style of shader code, so that the expected values below can be
// written the way a shader would compute them.
struct Vec3 {
  float x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
// Component by component, as in a shader; the scalar product is Dot.
Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must not be zero, as nothing guards the division.
Vec3 Normalize(Vec3 a) { return (1.0f / std::sqrt(Dot(a, a))) * a; }
Vec3 Rgb(const Rgba& c) { return {c.r, c.g, c.b}; }
Rgba WithAlpha(Vec3 c, float a) { return {c.x, c.y, c.z, a}; }
// The shader language's saturate.
float Sat(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Scales alpha along with the colour, unlike WithAlpha, which sets it apart.
Rgba Scaled(const Rgba& x, float s) { return {x.r * s, x.g * s, x.b * s, x.a * s}; }
Rgba Times(const Rgba& x, const Rgba& y) { return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a}; }

// Every distinct pixel program (and the vertex programs in front of them) over constant inputs:
// the centre pixel against the program's formula evaluated here. Textures are uniform except the
// outline's depth; the reflection cube and the stencil view are left unbound, so they read 0.
TEST_F(ShaderProgramsTest, EveryProgramFollowsItsFormula) {
  // The four bytes all differ, so a program that swaps two channels can't pass.
  const uint32_t c = 0xFF8040C0u;
  const Rgba cf = FromWord(c);
  const Rgba sharp = FromWord(0x80204060u);
  const Rgba blur = FromWord(0xFFC0A080u);
  // Registers 0 to 15 are zero and 16 to 31 hold a weight of 1/16. The sixteen weights add up to
  // 1, so blurring a uniform picture must return it unchanged.
  std::vector<Constant> blurWeights;
  for (uint32_t i = 0; i < 16; ++i) {
    blurWeights.push_back({i, {0.0f, 0.0f, 0.0f, 0.0f}});
    blurWeights.push_back({16 + i, {1.0f / 16, 1.0f / 16, 1.0f / 16, 1.0f / 16}});
  }
  const Rgba smoke = FromWord(0xFF00FF00u);
  const float depth = FromWord(0xFFCCCCCCu).r;
  // The blur's share: half of the sharp picture's alpha plus twice the depth beyond 0.6. With
  // alpha 128/255 and depth 204/255 = 0.8 that is 0.251 + 0.4 = 0.651, clear of both clamps, so
  // both terms count in the result.
  const float kDepth =
      std::clamp(sharp.a * 0.5f + std::clamp(2.0f * (depth - 0.6f), 0.0f, 1.0f), 0.0f, 1.0f);
  const Rgba dofAtDepth = Mix(sharp, blur, kDepth);
  // Ripple red and blue 0x80: a displacement of 1/255 of 0.05 and a highlight of 0.0008.
  const float h = 0.2f * (2.0f * (128.0f / 255.0f) - 1.0f);
  // The alpha is scaled too, so the dimming acts twice: on the smoke's colour and on its weight in
  // the blend.
  const Rgba smokeDimmed = Scaled(smoke, 0.75f);
  // Red as an example: the dof colour is 0.534, the smoke has no red and its weight is 0.75, which
  // leaves 0.1335, plus 0.0008 from the highlight. The alpha takes only the highlight and ignores
  // the smoke.
  const Rgba compositeOut{dofAtDepth.r + (smokeDimmed.r - dofAtDepth.r) * smokeDimmed.a + h,
                          dofAtDepth.g + (smokeDimmed.g - dofAtDepth.g) * smokeDimmed.a + h,
                          dofAtDepth.b + (smokeDimmed.b - dofAtDepth.b) * smokeDimmed.a + h,
                          dofAtDepth.a + h};

  // The outline: the upper neighbour (a quarter of the target up) lies in the near half of the
  // depth, the centre and its side neighbours in the far half.
  const Rgba image = FromWord(0x40404040u);
  // 0x33 is 0.2 and 0xE6 is about 0.902.
  const float nearDepth = FromWord(0xFF333333u).r, farDepth = FromWord(0xFFE6E6E6u).r;
  const float zScale = 0.1f;
  // The difference of the reciprocal depths, scaled: 0.1 * (5.0 - 1.109) is about 0.389, well
  // inside the clamp. The 0.00001 keeps the division finite at depth 0.
  const float edge =
      Sat(Sat(zScale * (1.0f / (nearDepth + 0.00001f) - 1.0f / (farDepth + 0.00001f))));
  const Rgba line{1.0f, 0.5f, 0.0f, 1.0f};
  // Adds about 0.097 to red, some 25 levels and far above the tolerance. The line colour has no
  // blue, so blue is the image's own.
  const Rgba outlined{image.r + 0.5f * edge * 0.5f * line.r, image.g + 0.5f * edge * 0.5f * line.g,
                      image.b, image.a + 0.5f * edge * 0.5f * line.a};

  // The scene: a fragment at world (10, 20, 30), normal up, clip w 100 and ndc within minMax.
  const Vec3 pw{10.0f, 20.0f, 30.0f};
  const Vec3 n{0.0f, 1.0f, 0.0f};
  // The same w at all corners, so nothing varies through perspective. It also sets the fog: 0.006
  // * (100 - 50) = 0.3.
  const float clipW = 100.0f;
  // Registers 0 to 3 scale x and y by clipW and return clipW as w, so the quad covers the target
  // at depth 0.5 after the divide. Rows 4 to 6 have no x or y component, which gives all vertices
  // the same world position and normal.
  const std::vector<Constant> sceneVertex = {
      {0, {clipW, 0, 0, 0}},  {1, {0, clipW, 0, 0}},  {2, {0, 0, 0, 0.5f * clipW}},
      {3, {0, 0, 0, clipW}},  {4, {0, 0, n.x, pw.x}}, {5, {0, 0, n.y, pw.y}},
      {6, {0, 0, n.z, pw.z}}, {8, {0, 0, 0, 0.5f}},   {9, {0, 0, 0, 0.5f}},
      {10, {0, 0, 0, 0.6f}},  {11, {0, 0, 0, 1.0f}},  {12, {0, 0, 0, 0.5f}},
      {13, {0, 0, 0, 0.5f}},  {14, {0, 0, 0, 0.0f}},  {15, {0, 0, 0, 1.0f}}};
  const Rgba base{0.2f, 0.2f, 0.2f, 1.0f}, dir{0.4f, 0.3f, 0.2f, 1.0f};
  // From pw the light lies along (0, 100, 100), 45 degrees off the normal, so the directional term
  // is 0.707 * dir.
  const Vec3 light{10.0f, 120.0f, 130.0f};
  const float upY = 40.0f;
  const Rgba up{0.8f, 0.8f, 0.8f, 1.0f}, upExposure{2.0f, 3.0f, 0.5f, 1.0f};
  const Vec3 firework{10.0f, 20.0f, 40.0f};
  const Rgba fireworkColour{1.0f, 0.5f, 0.25f, 1.0f};
  const float fireworkRadius = 5.0f, bonus = 0.5f;
  const float fogNear = 50.0f, fogScale = 0.006f;
  const Rgba fogColour{0.1f, 0.2f, 0.9f, 1.0f};
  // The diffuse alpha of 0x40 lies below a half, which makes the reflective share and the output
  // alpha come out between 0 and 1.
  const uint32_t diffuseWord = 0x40CC9966u, windowWord = 0x20304050u, shadowWord = 0xFF808080u,
                 lightsWord = 0xFF402010u;
  // Register 33 must stay the last entry, because waterAtTheFragment replaces back(). Its 19 lies
  // just below the fragment's y of 20, so the water case that uses this list is drawn.
  const std::vector<Constant> scenePixel = {{0, {0, 0, 0, 1}},
                                            {1, base},
                                            {2, {light.x, light.y, light.z, 1}},
                                            {5, dir},
                                            {6, {upY, 0, 0, 0}},
                                            {7, up},
                                            {10, upExposure},
                                            {11, {bonus, 0, 0, 0}},
                                            {12, {fogNear, 0, 0, 0}},
                                            {13, {fogScale, 0, 0, 0}},
                                            {14, fogColour},
                                            {15, {firework.x, firework.y, firework.z, 1}},
                                            {16, fireworkColour},
                                            {17, {fireworkRadius, 0, 0, 0}},
                                            {18, {0.7f, 0, 0, 0}},
                                            {19, {0, 0, 0, 1}},
                                            {32, {-2.0f, 2.0f, 0, 0}},
                                            {33, {19.0f, 0, 0, 0}}};
  const std::vector<Texel> sceneTextures = {
      {0, diffuseWord}, {2, windowWord}, {5, shadowWord}, {6, lightsWord}};
  const Rgba D = FromWord(diffuseWord);
  const Rgba W = Scaled(FromWord(windowWord), 4.0f);
  // With alpha 64/255 both come to 0.498. For an alpha of a half or more both are 0, which is how
  // the opaque texel below drops the reflection and the output alpha.
  const float m = Sat(1.0f - 2.0f * D.a), a0 = 2.0f * Sat(0.5f - D.a);
  // (40 - 20) / 40 = 0.5, so the cube used in T is 0.125 and the up-light adds 0.1.
  const float u = Sat((upY - pw.y) * (1.0f / upY));
  const Vec3 toFirework = pw - firework;
  // Falls off with the squared distance: 10 units away gives 5 / 100, so the firework adds 0.05 of
  // its colour.
  const Vec3 F = (fireworkRadius / Dot(toFirework, toFirework)) * Rgb(fireworkColour);
  const Vec3 directional = Sat(Dot(n, Normalize(light - pw))) * Rgb(dir);
  const float f = Sat(fogScale * (clipW - fogNear));
  // 128/255 * 1.01 is 0.507, below 0.6, so the light is cut to three quarters.
  const float S = FromWord(shadowWord).r * 1.01f < 0.6f ? 0.75f : 1.0f;  // all four shadowed
  const Vec3 lightsMap = 0.5f * Rgb(FromWord(lightsWord));
  // refl is 0 (nothing bound), so the reflected colour is the diffuse texel's.
  const auto reflective = [&](Vec3 lit) { return WithAlpha(lit + m * (Rgb(D) - lit), a0); };
  const auto withBonus = [&](Rgba colour) { return Mix(colour, Scaled(W, m), bonus); };
  const auto fogged = [&](Rgba colour) { return Mix(colour, fogColour, f); };
  const Vec3 T = Rgb(base) + directional + (u * u * u) * Rgb(up) + F;
  // The steps don't commute: reflection, then fog, then the bonus mix. In red, T is 0.633 and the
  // lit colour 0.506; the reflection raises it to 0.653, the fog lowers it to 0.487, and half of
  // the window's 0.375 gives about 0.431.
  const Rgba sceneOut = withBonus(fogged(reflective(T * Rgb(D))));
  // The shadowed variant with an opaque diffuse texel outside the bonus region: the lit colour
  // alone, so the shadow's quarter shows in full.
  const uint32_t opaqueWord = 0xFFCC9966u;
  // The shadow dims the base, directional and up-light terms only; the lights map and the firework
  // are added at full strength.
  const Vec3 Tshadowed = S * (Rgb(base) + directional + (u * u * u) * Rgb(up)) + lightsMap + F;
  const Rgba shadowedOut = WithAlpha(Tshadowed * Rgb(FromWord(opaqueWord)), 0.0f);
  std::vector<Constant> outsideTheBonus = scenePixel;
  // A second entry for register 32, which wins because it is uploaded later. The centre pixel's
  // ndc x is 2 * 8.5 / 16 - 1 = 0.0625, below the new lower bound of 0.5.
  outsideTheBonus.push_back({32, {0.5f, 2.0f, 0, 0}});
  const std::vector<Texel> opaqueTextures = {
      {0, opaqueWord}, {2, windowWord}, {5, shadowWord}, {6, lightsWord}};
  // This variant takes a power per channel where T uses a fixed cube. With u = 0.5 and powers 2, 3
  // and 0.5 the factors are 0.25, 0.125 and 0.707, so channels taken in the wrong order would
  // show.
  const Vec3 upPower{std::pow(u, upExposure.r), std::pow(u, upExposure.g),
                     std::pow(u, upExposure.b)};
  const Vec3 Tlights = Rgb(base) + directional + upPower * Rgb(up) + lightsMap + F;
  // The bonus only darkens the lit colour here, by a half; the alpha is the diffuse texel's own.
  const Rgba lightsOut = WithAlpha((1.0f - bonus) * (Tlights * Rgb(D)), D.a);
  const Rgba waterOut = withBonus(fogged(reflective(Rgb(base) * Rgb(D))));
  std::vector<Constant> waterAtTheFragment = scenePixel;
  // Sets the height to exactly the fragment's y, so the case tests the boundary itself: a fragment
  // level with the height is discarded too.
  waterAtTheFragment.back() = {33, {pw.y, 0, 0, 0}};
  const Rgba sky = FromWord(0xFF203040u), nebula = FromWord(0xFFA08060u);
  const Rgba skyOut = WithAlpha(Rgb(Mix(sky, nebula, bonus)), 0.0f);

  // Point sprites over the whole target: the centre pixel's sprite coordinate is 8.5 / 16.
  const std::vector<Constant> clipIdentity = {
      {0, {1, 0, 0, 0}}, {1, {0, 1, 0, 0}}, {2, {0, 0, 0, 0.5f}}, {3, {0, 0, 0, 1}}};
  Attributes starColour;
  starColour.colour0 = {0.5f, 0.25f, 1.0f, 0.5f};
  const Rgba starX = Scaled(starColour.colour0, bonus);
  // With a bonus of 0.5 the factor 4 cancels the two halvings, which leaves the square of the
  // star's colour: red 0.5 gives 0.25 and green 0.25 gives 0.0625.
  const Rgba starsOut = Scaled(Times(starX, starX), 4.0f);
  const float pc = (kSize / 2 + 0.5f) / kSize, q = 2.0f * pc - 1.0f;
  // q is 0.0625, so the falloff is 0.9922 to the fourth power, about 0.969: the centre pixel lies
  // slightly off the sprite's middle, where it would be 1.
  const float fall = std::pow(Sat(1.0f - 2.0f * q * q), 4.0f);
  Attributes lightSprite;
  lightSprite.colour0 = FromWord(0xC0FF8040u);
  const Rgba lightSpriteOut = Scaled(lightSprite.colour0, fall);

  // The specular surface at world (0, 0, 0, 1), seen from (0, 10, -10), lit from (0, 10, 10).
  const Rgba perlin = FromWord(0xFF80FF80u), reflection = FromWord(0x80402010u);
  const float specularPower = 100.0f, invBonus = 1.0f, invMultiplayer = 0.5f;
  const Rgba specularColour{1.0f, 0.5f, 0.25f, 1.0f}, specularBase{1, 1, 1, 1};
  // About 0.996 at w = 100, so the normal map counts almost in full.
  const float fade = std::exp2(-5.77078e-5f * clipW);
  const Vec3 flat{0, 1, 0};
  const Vec3 sn = Normalize(flat + fade * ((2.0f * Rgb(perlin) - Vec3{1, 1, 1}) - flat));
  const Vec3 v4{0.0f, -10.0f, 10.0f}, l4{0.0f, 10.0f, 10.0f};
  // The view vector is normalised over four components, and its w of 1 makes the squared length
  // 201 instead of 200. For the light w cancels out, so L is a true unit vector.
  const Vec3 V = (1.0f / std::sqrt(Dot(v4, v4) + 1.0f)) * v4;  // V4.w = 1 - 0
  const Vec3 L = (1.0f / std::sqrt(Dot(l4, l4))) * l4;         // L4.w = 1 - 1
  // The view meets the surface at about 45 degrees, which gives roughly 0.65, and f3 is then about
  // 0.22.
  const float fresnel = 1.0f - invMultiplayer * Sat(-Dot(V, sn));
  // The light direction mirrored in the surface. Eye and light stand on opposite sides at the same
  // angle, so r nearly coincides with V: their product is about 0.9975, and the tenth power leaves
  // a highlight of about 0.975.
  const Vec3 r = L - (2.0f * Dot(L, sn)) * sn;
  const float highlight = std::pow(Sat(Dot(V, r)), 0.1f * specularPower);
  const float f3 = 0.8f * fresnel * fresnel * fresnel;
  const auto specularTerm = [&](float b, float sc) {
    return 0.4f * invBonus * (0.1f * b + 0.35f * highlight * sc);
  };
  const Rgba specularOut{f3 * reflection.r + specularTerm(specularBase.r, specularColour.r),
                         f3 * reflection.g + specularTerm(specularBase.g, specularColour.g),
                         f3 * reflection.b + specularTerm(specularBase.b, specularColour.b),
                         f3 * reflection.a + specularTerm(specularBase.a, specularColour.a)};
  // Rows 4 to 7 keep only the w of the last one, so every vertex has the world position (0, 0, 0,
  // 1), whatever its corner.
  const std::vector<Constant> specularVertex = {
      {0, {clipW, 0, 0, 0}}, {1, {0, clipW, 0, 0}}, {2, {0, 0, 0, 0.5f * clipW}},
      {3, {0, 0, 0, clipW}}, {4, {0, 0, 0, 0}},     {5, {0, 0, 0, 0}},
      {6, {0, 0, 0, 0}},     {7, {0, 0, 0, 1}}};

  // Lit sprites: light 0 about 447 units away (half its weight), light 1 at the sprite with no
  // intensity, the others dark.
  Attributes litSprite;
  litSprite.colour0 = FromWord(0xFFFFCC99u);
  litSprite.colour1 = FromWord(0x331A1A1Au);
  const Rgba ambient{0.3f, 0.3f, 0.3f, 0.8f}, light0{1.0f, 0.5f, 0.0f, 0.8f};
  // The squared distance of 200000 makes the divisor 2, so the weight is 0.8 / 2 = 0.4.
  const float w0 = light0.a / (1.0f + 0.000005f * 200000.0f);
  const Vec3 litL = Rgb(litSprite.colour1) + w0 * Rgb(light0);
  const float litA = Sat(litSprite.colour1.a + w0);
  const Rgba spriteTexel = FromWord(0xFF808080u);
  // In red: 0.3 + 0.5625 * 0.502 = 0.582, times the texel's 0.502, gives about 0.292. For alpha,
  // litA is 0.2 + 0.4 = 0.6, so the result is 0.8 * (0.5 + 0.3) = 0.64.
  const Rgba litOut = Times(
      spriteTexel, WithAlpha(Rgb(litSprite.colour0) * (Rgb(ambient) + (0.45f / ambient.a) * litL),
                             litSprite.colour0.a * ambient.a * (0.5f + 0.5f * litA)));
  std::vector<Constant> litVertex = clipIdentity;
  litVertex.push_back({4, ambient});
  // Light i has its position in register 8 + i and its colour, with the intensity as alpha, in 16
  // + i.
  litVertex.push_back({8, {0.0f, 0.0f, std::sqrt(200000.0f), 1}});
  litVertex.push_back({9, {0, 0, 0, 1}});
  litVertex.push_back({16, light0});
  // White but of zero intensity, at distance 0: a program that ignored the intensity would add
  // this light at full weight and fail.
  litVertex.push_back({17, {1, 1, 1, 0}});
  for (uint32_t i = 2; i < 6; ++i) {
    litVertex.push_back({8 + i, {0, 0, 0, 1}});
    litVertex.push_back({16 + i, {1, 1, 1, 0}});
  }

  Attributes uiSprite;
  uiSprite.colour0 = FromWord(0x80FF8040u);
  const Rgba uiOut = Times(spriteTexel, uiSprite.colour0);

  // Particles: red a tinted layer, green a layer by the particle's alpha; the sparkle dims.
  Attributes particle;
  particle.colour0 = FromWord(0x80FF8040u);
  particle.texcoord1 = 0.5f;
  const float opacity = 0.75f;
  const Rgba particleTexel = FromWord(0xFF804000u);
  // dim scales the particle's colour and alpha, but not the output alpha, which comes from the
  // texel's green alone. Undimmed, red is 0.502 * 0.75 + 0.5 * 0.251 * 0.376, about 0.424.
  const auto particleOut = [&](float dim) {
    const Rgba col = Scaled(particle.colour0, opacity * dim);
    return WithAlpha(particleTexel.r * Rgb(col) + Vec3{0.5f * particleTexel.g * col.a,
                                                       0.5f * particleTexel.g * col.a,
                                                       0.5f * particleTexel.g * col.a},
                     0.25f * particleTexel.g);
  };
  std::vector<Constant> particleVertex = clipIdentity;
  particleVertex.push_back({4, {opacity, 0, 0, 0}});
  std::vector<Constant> sparkleVertex = particleVertex;
  sparkleVertex.push_back({32, {0.25f, 0, 0, 0}});
  // 0x99 is 0.6; with texcoord1 at 0.5 the sparkle case dims by 1 - 0.5 * 0.6 = 0.7.
  const float sparkle = FromWord(0xFF999999u).r;

  // The noise over a volume that rises from 0 to 1 between its two texel centres along x: a
  // slope of 2, so dx = 8 (2 / 256) 2 and dz = 0.
  const Vec3 noiseNormal = Normalize({8.0f * (2.0f / 256.0f) * 2.0f, 1.0f, 0.0f});
  const Rgba noiseOut{0.5f * noiseNormal.x + 0.5f, 0.5f * noiseNormal.y + 0.5f, 0.5f, 1.0f};

  // Inputs that the formulas hold as floats go back through Word, so the texture and the formula
  // start from the same bytes. The 0.995 of the shaped blur is the sum of the glow's eleven
  // weights, 0.199 + 2 * (0.176 + 0.121 + 0.065 + 0.027 + 0.009), which a uniform picture is
  // multiplied by.
  const std::vector<ProgramCase> cases = {
      {"copy", SHADER_COPY, Geometry::kScreen, {{0, 0x80402010u}}, {}, {}, FromWord(0x80402010u)},
      {"image of a uniform picture",
       SHADER_IMAGE,
       Geometry::kScreen,
       {{0, 0x80402010u}},
       {},
       {},
       FromWord(0x80402010u)},
      {"downsample of a constant",
       SHADER_DOWNSAMPLE,
       Geometry::kScreen,
       {{0, c}},
       {{0, {1.0f / kSize, 0, 0, 0}}},
       {},
       Scaled(cf, 0.995f)},
      {"glow with factor 0",
       SHADER_GLOW,
       Geometry::kScreen,
       {{0, 0x80402010u}, {1, 0xFFFFFFFFu}},
       {{8, {2, 0, 0, 0}}, {9, {0, 0, 0, 0}}},
       {},
       FromWord(0x80402010u)},
      {"glow adds the shaped blur",
       SHADER_GLOW,
       Geometry::kScreen,
       {{0, 0x00000000u}, {1, 0x80808080u}},
       {{8, {2, 0, 0, 0}}, {9, {1, 0, 0, 0}}},
       {},
       Scaled(Rgba{1, 1, 1, 1}, std::pow(0.995f * 128.0f / 255.0f, 2.0f))},
      {"glow where the blur is 0",
       SHADER_GLOW,
       Geometry::kScreen,
       {{0, 0x40404040u}, {1, 0x00000000u}},
       {{8, {0.5f, 0, 0, 0}}, {9, {1, 0, 0, 0}}},
       {},
       FromWord(0x40404040u)},
      {"blur of equal weights", SHADER_BLUR, Geometry::kScreen, {{0, c}}, blurWeights, {}, cf},
      {"simple composite",
       SHADER_COMPOSITE_SIMPLE,
       Geometry::kScreen,
       {{0, Word(sharp)}, {1, 0xFFCCCCCCu}, {2, Word(blur)}},
       {{0, {2, 0, 0, 0}}, {1, {0.6f, 0, 0, 0}}, {2, {0.5f, 0, 0, 0}}},
       {},
       dofAtDepth},
      {"simple composite, near and no bonus",
       SHADER_COMPOSITE_SIMPLE,
       Geometry::kScreen,
       {{0, Word(sharp)}, {1, 0xFF333333u}, {2, Word(blur)}},
       {{0, {2, 0, 0, 0}}, {1, {0.6f, 0, 0, 0}}, {2, {0, 0, 0, 0}}},
       {},
       sharp},
      {"composite dims the smoke by the noise",
       SHADER_COMPOSITE,
       Geometry::kScreen,
       {{0, Word(sharp)},
        {1, 0xFFCCCCCCu},
        {2, Word(blur)},
        {3, Word(smoke)},
        {4, 0xFFFFFFFFu},
        {5, 0xFF808080u}},
       {{0, {2, 0, 0, 0}}, {1, {0.6f, 0, 0, 0}}, {2, {0.5f, 0, 0, 0}}, {3, {0, 0, 0, 0}}},
       {},
       compositeOut},
      {"outline below a nearer neighbour",
       SHADER_OUTLINE,
       Geometry::kScreen,
       {{0, 0x40404040u}},
       {{0, {0.25f, 0.25f, 0, 0}},
        {1, {zScale, 0, 0, 0}},
        {2, line},
        {3, {0.5f, 0, 0, 0}},
        {4, {-1.0f, 2.0f, 0, 0}}},
       {},
       outlined},
      {"outline outside minMax",
       SHADER_OUTLINE,
       Geometry::kScreen,
       {{0, 0x40404040u}},
       {{0, {0.25f, 0.25f, 0, 0}},
        {1, {zScale, 0, 0, 0}},
        {2, line},
        {3, {0.5f, 0, 0, 0}},
        {4, {0.6f, 2.0f, 0, 0}}},
       {},
       image},
      {"distort by a flat normal",
       SHADER_DISTORT,
       Geometry::kScreen,
       {{0, c}, {5, 0xFF808080u}},
       {},
       {},
       cf},
      {"height to normal of a flat map",
       SHADER_HEIGHT_TO_NORMAL,
       Geometry::kScreen,
       {{0, 0xFF5A5A5Au}},
       {},
       {},
       {0.5f, 1.0f, 0.5f, 1.0f}},
      {"scene: lit, reflective, fogged, bonus", SHADER_SCENE, Geometry::kQuad, sceneTextures,
       scenePixel, sceneVertex, sceneOut},
      {"scene, shadowed and lights-mapped", SHADER_SCENE_SHADOWED, Geometry::kQuad, opaqueTextures,
       outsideTheBonus, sceneVertex, shadowedOut},
      {"scene with the lights map and up-light power", SHADER_SCENE_LIGHTS, Geometry::kQuad,
       sceneTextures, scenePixel, sceneVertex, lightsOut},
      {"water above its height", SHADER_WATER, Geometry::kQuad, sceneTextures, scenePixel,
       sceneVertex, waterOut},
      {"water at its height is discarded",
       SHADER_WATER,
       Geometry::kQuad,
       sceneTextures,
       waterAtTheFragment,
       sceneVertex,
       {0, 0, 0, 0}},
      {"sky and nebula",
       SHADER_SKY,
       Geometry::kQuad,
       {{0, Word(sky)}, {4, Word(nebula)}},
       scenePixel,
       sceneVertex,
       skyOut},
      {"stars",
       SHADER_STARS,
       Geometry::kPoint,
       {{0, 0xFFFFFFFFu}},
       scenePixel,
       clipIdentity,
       starsOut,
       starColour},
      {"specular surface",
       SHADER_SPECULAR,
       Geometry::kQuad,
       {{0, Word(reflection)}, {1, Word(perlin)}},
       {{0, {0, 10, -10, 0}},
        {1, specularBase},
        {2, {0, 10, 10, 1}},
        {3, {specularPower, 0, 0, 0}},
        {4, specularColour},
        {12, {invBonus, 0, 0, 0}},
        {13, {invMultiplayer, 0, 0, 0}}},
       specularVertex,
       specularOut},
      {"lit sprites",
       SHADER_LIT_SPRITES,
       Geometry::kQuad,
       {{0, Word(spriteTexel)}},
       {},
       litVertex,
       litOut,
       litSprite},
      {"UI sprite",
       SHADER_UI_SPRITE,
       Geometry::kQuad,
       {{0, Word(spriteTexel)}},
       {},
       {},
       uiOut,
       uiSprite},
      {"light sprite",
       SHADER_LIGHT_SPRITES,
       Geometry::kPoint,
       {},
       {},
       clipIdentity,
       lightSpriteOut,
       lightSprite},
      {"particle",
       SHADER_PARTICLE,
       Geometry::kQuad,
       {{0, Word(particleTexel)}},
       {},
       particleVertex,
       particleOut(1.0f),
       particle},
      {"particle with sparkle",
       SHADER_PARTICLE_SPARKLE,
       Geometry::kQuad,
       {{0, Word(particleTexel)}, {16, 0xFF999999u}},
       {},
       sparkleVertex,
       particleOut(Sat(1.0f - particle.texcoord1 * sparkle)),
       particle},
      {"solid", SHADER_SOLID, Geometry::kQuad, {}, {}, clipIdentity, {1, 1, 1, 1}},
      // Filtered 8-bit texels: the difference of two fetches 1/128 apart is good to a level or
      // so before the factor 8; a flat answer would be 16 levels off.
      {"noise over a ramp",
       SHADER_NOISE,
       Geometry::kQuad,
       {},
       {{0, {3.0f, 0, 0, 0}}},
       {},
       noiseOut,
       {},
       4.0f / 255.0f},
  };
  for (const ProgramCase& test : cases) {
    SCOPED_TRACE(test.name);
    // Gives the discarded water case its expected value of 0, and keeps the previous case's pixels
    // from passing for this one's.
    gpu::D3DDevice_Clear(d_, 0, nullptr, gpu::kClearTarget, 0, 1.0f, 0, 0);
    BindShaderSlot(test.slot);
    // Without blending the target receives the program's own output, alpha included.
    gpu::D3DDevice_SetBlendState(d_, 0, kBlendOpaque);
    for (const Texel& t : test.textures) gpu::D3DDevice_SetTexture(d_, t.sampler, Uniform(t.argb));
    if (test.slot == SHADER_NOISE) {
      gpu::D3DBaseTexture* volume = MakeVolumeTexture(2, 2, 2, 1, kNoiseVolumeFormat);
      gpu::D3DLockedBox box;
      gpu::D3DVolumeTexture_LockBox(static_cast<gpu::D3DVolumeTexture*>(volume), 0, &box, nullptr,
                                    0);
      ASSERT_NE(box.bits, nullptr);
      auto* texels = static_cast<uint32_t*>(box.bits);
      // The eight texels are filled as consecutive words with x running fastest, so even ones lie
      // at x = 0 and odd ones at x = 1, and the value doesn't change along y or z.
      for (uint32_t i = 0; i < 8; ++i) texels[i] = i % 2 == 0 ? 0u : 0xFFFFFFFFu;
      gpu::D3DTexture_UnlockRect(volume, 0);
      gpu::D3DDevice_SetTexture(d_, 0, volume);
    }
    if (test.slot == SHADER_OUTLINE) {
      // Rows 0 to 5 near, 6 on far: whichever of two rows a pixel centre picks, the centre is
      // far and its upper neighbour near.
      gpu::D3DDevice_SetTexture(d_, 1, Split(0xFF333333u, 0xFFE6E6E6u, 6));
      // Linear filtering could mix a near and a far row into a depth that is neither, and the edge
      // formula would no longer hold.
      gpu::D3DDevice_SetSamplerState_MinFilter(d_, 1, gpu::kFilterPoint);
      gpu::D3DDevice_SetSamplerState_MagFilter(d_, 1, gpu::kFilterPoint);
    }
    // Uploaded one register at a time in list order, which is what lets a later duplicate win.
    for (const Constant& k : test.pixelConstants) {
      const float v[4] = {k.value.r, k.value.g, k.value.b, k.value.a};
      gpu::D3DDevice_SetPixelShaderConstantF(d_, k.reg, v, 1);
    }
    for (const Constant& k : test.vertexConstants) {
      const float v[4] = {k.value.r, k.value.g, k.value.b, k.value.a};
      gpu::D3DDevice_SetVertexShaderConstantF(d_, k.reg, v, 1);
    }
    if (test.geometry == Geometry::kScreen) {
      DrawScreenQuad(kSize, kSize);
    } else {
      // The slot's table supplies the stride and the elements WriteVertex needs; a slot missing
      // from it ends the test here.
      const SlotTable* slot = nullptr;
      for (const SlotTable& s : SlotTables()) {
        if (s.slot == static_cast<uint32_t>(test.slot)) slot = &s;
      }
      ASSERT_NE(slot, nullptr);
      // No depth test and no culling, so neither the depth buffer nor the order of the corners can
      // hide the quad.
      gpu::D3DDevice_SetRenderState_ZEnable(d_, 0);
      gpu::D3DDevice_SetRenderState_CullMode(d_, 0);
      // Puts pixel centres at half coordinates, which is where the 8.5 / 16 in the sprite formulas
      // comes from.
      gpu::D3DDevice_SetRenderState_HalfPixelOffset(d_, 1);
      const bool point = test.geometry == Geometry::kPoint;
      const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
      const uint32_t count = point ? 1 : 4;
      auto* v = static_cast<uint8_t*>(gpu::D3DDevice_BeginVertices(
          d_, point ? gpu::kPointList : gpu::kQuadList, count, slot->stride));
      ASSERT_NE(v, nullptr);
      for (uint32_t i = 0; i < count; ++i) {
        WriteVertex(*slot, point ? 0.0f : corners[i][0], point ? 0.0f : corners[i][1],
                    test.attributes, v + i * slot->stride);
      }
      gpu::D3DDevice_EndVertices(d_);
      // Put back for the cases after this one, which share the device.
      gpu::D3DDevice_SetRenderState_ZEnable(d_, 1);
      gpu::D3DDevice_SetRenderState_HalfPixelOffset(d_, 0);
    }
    ExpectNear(Read(target_).ArgbAt(kSize / 2, kSize / 2), test.expected, test.name,
               test.tolerance);
    // Unbound so that a later case which expects an empty sampler to read 0 doesn't pick up this
    // one's texture.
    for (const Texel& t : test.textures) gpu::D3DDevice_SetTexture(d_, t.sampler, nullptr);
    // Undoes the point filtering of the outline case; for the other cases it changes nothing that
    // their uniform textures would show.
    gpu::D3DDevice_SetSamplerState_MinFilter(d_, 1, gpu::kFilterLinear);
    gpu::D3DDevice_SetSamplerState_MagFilter(d_, 1, gpu::kFilterLinear);
  }
}

// The image pass averages the four diagonal neighbours a texel away: over a picture that
// changes from one row to the next, the two upper taps read one row and the two lower ones the
// other. With linear filtering and the centre pixel reading at v = 0.5, each tap falls on a row
// boundary and averages two rows of the same half.
TEST_F(ShaderProgramsTest, TheImagePassTakesItsFourDiagonalNeighbours) {
  gpu::D3DDevice_SetBlendState(d_, 0, kBlendOpaque);
  gpu::D3DDevice_SetSamplerState_MinFilter(d_, 0, gpu::kFilterLinear);
  gpu::D3DDevice_SetSamplerState_MagFilter(d_, 0, gpu::kFilterLinear);
  // Rows 0 to 7 black, 8 on white: half the taps black, half white, the alpha the larger one.
  BindShaderSlot(SHADER_IMAGE);
  // The two alphas tell the maximum from the average: the larger is 0xC0, or 0.753, while the mean
  // would be about 0.5 like the colours.
  gpu::D3DDevice_SetTexture(d_, 0, Split(0x40000000u, 0xC0FFFFFFu, kSize / 2));
  DrawScreenQuad(kSize, kSize);
  ExpectNear(Read(target_).ArgbAt(kSize / 2, kSize / 2), {0.5f, 0.5f, 0.5f, 0xC0 / 255.0f},
             "image");
  gpu::D3DDevice_SetTexture(d_, 0, nullptr);
}

// The glow blurs its second texture down the screen in 11 taps, each 1/180 of the height
// apart. Over a texture 180 rows high, read at the same size, each tap falls on a row's centre
// one row from the next: a single bright row spreads into the Gaussian's weights, one row at a
// time, and no further than five rows from it.
TEST_F(ShaderProgramsTest, TheGlowSpreadsABrightRowOneRowPerTap) {
  constexpr uint32_t kWidth = 4, kHeight = 180, kBright = 90;
  // Weights by distance in rows from the bright one; the first is the centre's, the others count
  // on both sides.
  constexpr float kGauss[6] = {0.199f, 0.176f, 0.121f, 0.065f, 0.027f, 0.009f};
  gpu::D3DSurface* target = Target(kWidth, kHeight);
  gpu::D3DDevice_SetRenderTarget(d_, 0, target);
  gpu::D3DDevice_Clear(d_, 0, nullptr, gpu::kClearTarget, 0, 1.0f, 0, 0);
  gpu::D3DBaseTexture* glow = Texture(kWidth, kHeight, gpu::kFormatARGB8Swapped);
  gpu::D3DLockedRect rect;
  gpu::D3DTexture_LockRect(glow, 0, &rect, nullptr, 0);
  // The bright row is white with full alpha, so the weight appears unchanged in all four channels.
  for (uint32_t y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) + y * rect.pitch);
    for (uint32_t x = 0; x < kWidth; ++x) row[x] = y == kBright ? 0xFFFFFFFFu : 0u;
  }
  gpu::D3DTexture_UnlockRect(glow, 0);
  BindShaderSlot(SHADER_GLOW);
  gpu::D3DDevice_SetBlendState(d_, 0, kBlendOpaque);
  // A black, fully transparent base picture, so the output is the blur alone.
  gpu::D3DDevice_SetTexture(d_, 0, Uniform(0u));
  gpu::D3DDevice_SetTexture(d_, 1, glow);
  gpu::D3DDevice_SetSamplerState_MinFilter(d_, 1, gpu::kFilterLinear);
  gpu::D3DDevice_SetSamplerState_MagFilter(d_, 1, gpu::kFilterLinear);
  // A power of 1 leaves the blur's shape alone and a factor of 1 adds it undimmed, so the pixels
  // are the bare weights.
  const float power[4] = {1, 0, 0, 0}, factor[4] = {1, 0, 0, 0};
  gpu::D3DDevice_SetPixelShaderConstantF(d_, 8, power, 1);
  gpu::D3DDevice_SetPixelShaderConstantF(d_, 9, factor, 1);
  DrawScreenQuad(kWidth, kHeight);
  const loom::image::RgbaImage image = Read(target);
  // Eight rows to either side, so three beyond the last tap are checked to be 0. Even the
  // outermost weight, 0.009, exceeds the tolerance of about 0.0079, so a missing tap fails.
  for (int y = static_cast<int>(kBright) - 8; y <= static_cast<int>(kBright) + 8; ++y) {
    // Taken on signed values; unsigned ones would wrap for the rows below the bright one.
    const int away = std::abs(static_cast<int>(kBright) - y);
    const float g = away <= 5 ? kGauss[away] : 0.0f;
    ExpectNear(image.ArgbAt(1, static_cast<uint32_t>(y)), {g, g, g, g}, "row " + std::to_string(y));
  }
  gpu::D3DDevice_SetTexture(d_, 0, nullptr);
  gpu::D3DDevice_SetTexture(d_, 1, nullptr);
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
  // The stride of 20 bytes is the five floats of a row of quad, which lets the whole array be
  // copied in one go.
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
    // Maps radii from 0.5 to 1 onto 0 to 1, and clamps so that the hole and the corners give 0. At
    // (60, 32) r is 0.875 and t 0.75, so the ring is 16 * 0.5625 * 0.0625 = 0.5625; at t = 0.5 it
    // reaches its peak of 1.
    const float t = std::clamp(2.0f * r - 1.0f, 0.0f, 1.0f);
    return 16.0f * t * t * (1.0f - t) * (1.0f - t);
  };
  // Covers the middle, a corner beyond the ring, the peak to the right and above, the inner rim at
  // r = 0.5, a diagonal point just inside the ring and its outer slope.
  for (const auto& [x, y] : std::vector<std::pair<uint32_t, uint32_t>>{
           {32, 32}, {0, 0}, {56, 32}, {48, 32}, {32, 8}, {44, 44}, {60, 32}}) {
    EXPECT_NEAR(value(x, y), expected(x, y), 2.0f / 255.0f + 1e-4f) << x << "," << y;
  }
  // Fixed bounds that don't go through the formula above, so a mistake in the expected lambda
  // can't hide a missing peak or a filled centre.
  EXPECT_GT(value(56, 32), 0.99f);  // r = 0.75
  EXPECT_LT(value(32, 32), 0.01f);
}

}  // namespace
}  // namespace game::shaders
