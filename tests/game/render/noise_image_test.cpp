// The noise image: the lattice hash and its wrap, the fractal volume and its fill through the
// lock, and the pass that renders the image.
#include "game/render/noise_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/render/display_setup.h"
#include "game/render/shader_slots.h"
#include "game/shaders/shader_set.h"
#include "runtime/gpu/call_log.h"
#include "tests/game/render/render_fixture.h"

namespace game {
namespace {

namespace gpu = loom::gpu;
using gpu::CallId;
using gpu::CallRecord;

// The side is 64, which makes 262144 texels.
constexpr uint32_t kTexels = kNoiseVolumeSide * kNoiseVolumeSide * kNoiseVolumeSide;

TEST(TileableNoise, CornerHashesOfOneCellWrapAtThePeriod) {
  // The hash scale and the other noise constants are read from the data table, so it is loaded
  // before any noise call.
  md::LoadSynthetic();
  // The cell of (1.25, 2.5, 3.75) with period 4: z = 3's far neighbour is 0.
  struct Corner {
    int32_t x, y, z;
    uint32_t hash;
  };
  // The eight corners take x from 1 and 2, y from 2 and 3, and z from 3 and 0. The hashes are
  // pinned exactly because any change to the hash would alter the whole generated volume.
  const Corner corners[] = {{1, 2, 3, 832760439u},  {1, 2, 0, 1455769757u}, {1, 3, 3, 428964469u},
                            {1, 3, 0, 2112808159u}, {2, 2, 3, 2026818893u}, {2, 2, 0, 1736425089u},
                            {2, 3, 3, 315169095u},  {2, 3, 0, 1751636349u}};
  for (const Corner& c : corners) {
    SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y << ", " << c.z);
    EXPECT_EQ(NoiseLatticeHash(c.x, c.y, c.z, 4), c.hash);
    // The hash maps downwards: 0 would give 1, and larger hashes give smaller values. The
    // comparison is exact, so the test uses the same order of float operations.
    EXPECT_EQ(NoiseLatticeValue(c.x, c.y, c.z, 4),
              1.0f - static_cast<float>(c.hash) * md::Data().kNoiseHashScale);
  }
  // The period is part of the hash: each octave is a noise of its own.
  EXPECT_NE(NoiseLatticeHash(1, 2, 3, 8), NoiseLatticeHash(1, 2, 3, 4));
}

TEST(TileableNoise, LatticePointsGiveTheirValueAndTheLastCellMeetsTheFirst) {
  md::LoadSynthetic();
  const float half = md::Data().kHalfFactor;  // fade(0.5) is 0.5
  struct Case {
    const char* what;
    float x, y, z;
    int32_t period;
    float expected;
  };
  // On a lattice point all three fractions are 0, so the other corners drop out and the result is
  // that point's own value. The halfway rows lie in the last cell, where the far neighbour wraps
  // to 0: at 3.5 with period 4 the value is the middle of points 3 and 0.
  const Case cases[] = {
      {"a lattice point", 1.0f, 2.0f, 3.0f, 4, NoiseLatticeValue(1, 2, 3, 4)},
      {"the origin", 0.0f, 0.0f, 0.0f, 2, NoiseLatticeValue(0, 0, 0, 2)},
      // The base coordinate is not wrapped, only its far neighbour.
      {"a point past the period", 4.0f, 0.0f, 0.0f, 4, NoiseLatticeValue(4, 0, 0, 4)},
      {"halfway from p - 1 to 0 along x", 3.5f, 1.0f, 2.0f, 4,
       NoiseLatticeValue(3, 1, 2, 4) +
           (NoiseLatticeValue(0, 1, 2, 4) - NoiseLatticeValue(3, 1, 2, 4)) * half},
      {"halfway from p - 1 to 0 along z", 1.0f, 1.0f, 7.5f, 8,
       NoiseLatticeValue(1, 1, 7, 8) +
           (NoiseLatticeValue(1, 1, 0, 8) - NoiseLatticeValue(1, 1, 7, 8)) * half},
  };
  for (const Case& c : cases) {
    // Equality is exact, which is why the expected values are written as a + (b - a) * t; another
    // form of the same blend could round differently.
    EXPECT_EQ(TileableNoise(c.x, c.y, c.z, c.period), c.expected) << c.what;
  }
}

// Inside a cell the value follows the quintic fade on each axis: against a double evaluation.
TEST(TileableNoise, InterpolatesWithTheFadeAlongEachAxis) {
  md::LoadSynthetic();
  auto fade = [](double t) { return t * t * t * (10.0 + t * (6.0 * t - 15.0)); };
  // The fractions of 1.25, 2.5 and 3.75 give weights of about 0.1035, 0.5 and 0.8965. They differ
  // from one another, so swapping two axes in the code would change the result.
  const double wx = fade(0.25), wy = fade(0.5), wz = fade(0.75);
  double sum = 0.0;
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      for (int c = 0; c < 2; ++c) {
        // Each corner's weight is the product of its three axis weights, and the eight weights add
        // up to 1.
        const double w = (a ? wx : 1 - wx) * (b ? wy : 1 - wy) * (c ? wz : 1 - wz);
        // Only z wraps here: its far neighbour 3 + 1 reaches the period 4 and becomes 0, while x
        // and y reach 2 and 3 and stay.
        sum += w * NoiseLatticeValue(1 + a, 2 + b, c ? 0 : 3, 4);
      }
    }
  }
  EXPECT_NEAR(TileableNoise(1.25f, 2.5f, 3.75f, 4), sum, 1e-6);
}

TEST(NoiseVolume, SixOctavesFillEveryTexelInOrder) {
  md::LoadSynthetic();
  const auto& md = md::Data();
  // The fill value has four different bytes, so a texel left unwritten fails the grey check
  // further down.
  std::vector<uint32_t> texels(kTexels, 0xDEADBEEFu);
  WriteNoiseVolume(texels.data());
  auto expected = [&md](uint32_t x, uint32_t y, uint32_t z) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    // Periods 2, 4, 8, 16, 32 and 64 make the six octaves. Amplitudes halve from 1/2 to 1/64 and
    // total 63/64.
    for (uint32_t p = 2; p <= 64; p *= 2) {
      const float s = md.kNoiseLatticeScale;
      // The texel index is multiplied by the period as an integer and only then scaled. Keeping
      // that order matters because the result is compared exactly.
      sum += amplitude * TileableNoise(static_cast<float>(x * p) * s, static_cast<float>(y * p) * s,
                                       static_cast<float>(z * p) * s, static_cast<int32_t>(p));
      amplitude *= 0.5f;
    }
    // The sum is moved from the range -1 to 1 into 0 to 1 and clamped. A sum of 0 gives 127.5,
    // which the cast cuts to 127, and the multiplication copies that byte into all four channels
    // as 0x7F7F7F7F.
    const float v = std::clamp(0.5f * (1.0f + sum), 0.0f, 1.0f);
    return (static_cast<uint32_t>(v * 255.0f) & 0xFFu) * 0x01010101u;
  };
  struct Texel {
    uint32_t x, y, z;
  };
  for (const Texel t : {Texel{0, 0, 0}, Texel{63, 1, 2}, Texel{17, 40, 63}, Texel{5, 63, 31}}) {
    // x runs fastest, then y, then z: texel (63, 1, 2) is at (2 * 64 + 1) * 64 + 63 = 8319.
    const uint32_t index = (t.z * kNoiseVolumeSide + t.y) * kNoiseVolumeSide + t.x;
    EXPECT_EQ(texels[index], expected(t.x, t.y, t.z)) << t.x << ", " << t.y << ", " << t.z;
  }
  // Every texel is written, grey, and the noise spreads widely around the middle.
  uint32_t low = 255, high = 0;
  uint64_t total = 0;
  for (uint32_t texel : texels) {
    const uint32_t b = texel & 0xFF;
    ASSERT_EQ(texel, b * 0x01010101u);
    low = std::min(low, b);
    high = std::max(high, b);
    total += b;
  }
  // Guards against a flat or one-sided volume, which could pass the grey check: the bytes must
  // span at least 96 levels and average within 16 of the middle.
  EXPECT_GE(high - low, 96u) << low << " to " << high;
  EXPECT_NEAR(static_cast<double>(total) / kTexels, 127.5, 16.0);
}

// Each octave repeats over the volume, so the volume tiles: the step from the last texel of a
// row to the first is no larger than the steps inside rows.
TEST(NoiseVolume, TilesAcrossItsFaces) {
  md::LoadSynthetic();
  std::vector<uint32_t> texels(kTexels);
  WriteNoiseVolume(texels.data());
  auto at = [&texels](uint32_t x, uint32_t y, uint32_t z) {
    // One byte is enough, as all four channels of a texel are equal. The cast to int lets the
    // differences go negative before the absolute value is taken.
    return static_cast<int>(texels[(z * kNoiseVolumeSide + y) * kNoiseVolumeSide + x] & 0xFF);
  };
  int insideStep = 0, acrossStep = 0;
  // Rows are sampled in steps of 7 and 5 to keep the test short, but x visits every neighbouring
  // pair, since the largest inner step is the yardstick.
  for (uint32_t z = 0; z < kNoiseVolumeSide; z += 7) {
    for (uint32_t y = 0; y < kNoiseVolumeSide; y += 5) {
      for (uint32_t x = 0; x + 1 < kNoiseVolumeSide; ++x) {
        insideStep = std::max(insideStep, std::abs(at(x + 1, y, z) - at(x, y, z)));
      }
      // The two loop variables serve as the coordinates on each pair of opposite faces in turn, so
      // all three axes are tested for a seam.
      acrossStep = std::max(acrossStep, std::abs(at(0, y, z) - at(63, y, z)));
      acrossStep = std::max(acrossStep, std::abs(at(y, 0, z) - at(y, 63, z)));
      acrossStep = std::max(acrossStep, std::abs(at(y, z, 0) - at(y, z, 63)));
    }
  }
  EXPECT_LE(acrossStep, insideStep);
}

// Puts a bare device into the display record without running InitDisplay. Create and
// RenderNoisePass take no device argument, so the record has to hold one before either is called.
class NoiseImageTest : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    Display().device = gpu::CreateDevice({}).release();  // the fixture's tear-down deletes it
    device_ = Display().device;
  }
  gpu::D3DDevice* device_ = nullptr;
};

TEST_F(NoiseImageTest, CreateMakesTheResourcesAndFillsTheVolumeWithoutGaps) {
  NoiseImage noise;
  // A value other than 0 goes in first, so that the check below shows Create resetting the clock.
  noise.noiseTime = 5.0f;
  noise.Create();
  EXPECT_EQ(noise.noiseTime, 0.0f);
  ASSERT_NE(noise.volume, nullptr);
  EXPECT_EQ(noise.volume->type, gpu::ResourceType::kVolumeTexture);
  EXPECT_EQ(noise.volume->format, 0x18280086u);
  EXPECT_EQ(noise.volume->width, 64u);
  EXPECT_EQ(noise.volume->depth, 64u);
  ASSERT_NE(noise.image, nullptr);
  EXPECT_EQ(noise.image->format, 0x18280186u);
  EXPECT_EQ(noise.image->width, 256u);
  ASSERT_NE(noise.imageTarget, nullptr);
  EXPECT_EQ(noise.imageTarget->height, 256u);
  EXPECT_EQ(noise.imageTarget->multiSample, 0u);

  gpu::D3DLockedBox box;
  auto* volume = static_cast<gpu::D3DVolumeTexture*>(noise.volume);
  gpu::D3DVolumeTexture_LockBox(volume, 0, &box, nullptr, 0);
  ASSERT_NE(box.bits, nullptr);
  // A row is 64 texels of 4 bytes, 256, and a slice is 64 such rows, 16384. With no padding in
  // either, the whole volume can be compared as one block of memory.
  EXPECT_EQ(box.rowPitch, 256);
  EXPECT_EQ(box.slicePitch, 16384);
  std::vector<uint32_t> expected(kTexels);
  WriteNoiseVolume(expected.data());
  EXPECT_EQ(std::memcmp(box.bits, expected.data(), expected.size() * 4), 0);
  gpu::D3DTexture_UnlockRect(noise.volume, 0);
}

TEST_F(NoiseImageTest, AVolumeThatCannotBeHadOrLockedIsNotWritten) {
  {
    SCOPED_TRACE("no volume");
    // The planted failure hits only the first texture creation. That the volume is null while the
    // image exists shows the order in Create and that it carries on after the refusal.
    device_->PlantFailure(CallId::kCreateTexture);
    NoiseImage noise;
    noise.Create();
    EXPECT_EQ(noise.volume, nullptr);
    EXPECT_NE(noise.image, nullptr);
  }
  {
    SCOPED_TRACE("no lock");
    // Only Create's lock is refused, so the test's own lock below succeeds and can look at the
    // memory.
    device_->PlantFailure(CallId::kVolumeTextureLockBox);
    NoiseImage noise;
    noise.Create();
    ASSERT_NE(noise.volume, nullptr);
    gpu::D3DLockedBox box;
    gpu::D3DVolumeTexture_LockBox(static_cast<gpu::D3DVolumeTexture*>(noise.volume), 0, &box,
                                  nullptr, 0);
    ASSERT_NE(box.bits, nullptr);
    const auto* texels = static_cast<const uint32_t*>(box.bits);
    EXPECT_TRUE(std::all_of(texels, texels + kTexels, [](uint32_t t) { return t == 0; }));
  }
  // The refused lock is still followed by the unlock; a missing volume reaches no device.
  EXPECT_EQ(device_->log().Of(CallId::kTextureUnlockRect).size(), 1u);
}

TEST_F(NoiseImageTest, PassDrawsOneQuadFromTheVolumeAndResolvesIntoTheImage) {
  // Fills the shader slots first. With the noise slot left empty, the shader checks below would
  // compare null with null and prove nothing.
  CreateShaderSet();
  NoiseImage noise;
  noise.Create();
  // Two steps show that time adds up and is not replaced. 1.5, 0.25 and their sum 1.75 are exact
  // in binary, so the constant can be compared without a tolerance.
  noise.AdvanceTime(1.5f);
  noise.AdvanceTime(0.25f);
  device_->log().Clear();
  RenderNoisePass(noise);

  const gpu::DeviceState& state = device_->state();
  EXPECT_EQ(state.renderTargets[0], noise.imageTarget);
  EXPECT_EQ(state.depthStencil, nullptr);
  EXPECT_EQ(state.textures[0], noise.volume);
  EXPECT_EQ(state.pixelConstants[0], 1.75f);
  EXPECT_EQ(state.vertexShader, ShaderSlots()[SHADER_NOISE].vertexShader);
  EXPECT_EQ(state.pixelShader, ShaderSlots()[SHADER_NOISE].pixelShader);
  // The third address mode counts as well, because the source is a volume and is sampled along W.
  for (gpu::SS s : {gpu::SS::kAddressU, gpu::SS::kAddressV, gpu::SS::kAddressW}) {
    EXPECT_EQ(state.SamplerState(0, s), 0u);
  }
  EXPECT_EQ(state.SamplerState(0, gpu::SS::kMinFilter), 1u);
  EXPECT_EQ(state.SamplerState(0, gpu::SS::kMagFilter), 1u);
  EXPECT_EQ(state.RenderState(gpu::RS::kCullMode), 6u);
  EXPECT_EQ(state.RenderState(gpu::RS::kZEnable), 1u);
  EXPECT_EQ(gpu::EffectiveBlendWord(state), kBlendOpaque);

  const auto begins = device_->log().Of(CallId::kBeginVertices);
  ASSERT_EQ(begins.size(), 1u);
  EXPECT_EQ(begins[0].args[0], gpu::kQuadList);
  EXPECT_EQ(begins[0].args[1], 4u);
  // Four vertices of eight bytes each, 32 bytes in all, a third of the 24-byte vertex that
  // DrawFullScreenQuad uses.
  EXPECT_EQ(begins[0].args[2], 8u);
  EXPECT_EQ(device_->log().Of(CallId::kEndVertices).size(), 1u);
  const auto resolves = device_->log().Of(CallId::kResolve);
  ASSERT_EQ(resolves.size(), 1u);
  EXPECT_EQ(resolves[0].args[0], 0u);
  EXPECT_EQ(resolves[0].args[2], reinterpret_cast<uint64_t>(noise.image));
  EXPECT_EQ(resolves[0].args[6], std::bit_cast<uint32_t>(1.0f));
  EXPECT_EQ(resolves[0].args[7], 0u);

  // With no vertex space the quad is skipped and the resolve still runs.
  device_->log().Clear();
  device_->PlantFailure(CallId::kBeginVertices);
  RenderNoisePass(noise);
  // An end call belongs to a begin that returned memory, so a refused begin must leave no end call
  // in the log.
  EXPECT_EQ(device_->log().Of(CallId::kEndVertices).size(), 0u);
  EXPECT_EQ(device_->log().Of(CallId::kResolve).size(), 1u);
}

}  // namespace
}  // namespace game
