/*
 * Builds a tileable noise volume on the CPU and renders a flat image from it on the GPU. Create
 * makes the resources and fills the volume through WriteNoiseVolume, which sums octaves of
 * TileableNoise, itself a blend of eight hashed lattice corners. RenderNoisePass then draws the
 * image from that volume, with noiseTime as the shader's only constant, so Create has to come
 * first.
 */
#include "game/render/noise_image.h"

#include <cmath>
#include <cstring>

#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/display_setup.h"
#include "game/render/shader_slots.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr uint32_t kNoiseVolumeFormat = 0x18280086u;  // 8:8:8:8, linear
constexpr uint32_t kNoiseImageFormat = 0x18280186u;   // 8:8:8:8, tiled
constexpr uint32_t kNoiseOctaves = 6;

NoiseImage g_noiseImage;

float Lerp(float a, float b, float w) { return a + (b - a) * w; }

// A fifth-degree polynomial, the cubic term less the quartic plus the quintic, in nested form. It
// replaces the plain fraction as blend weight to ease the change from one lattice cell to the
// next.
float Fade(float t) {
  const auto& md = md::Data();
  return t * t * t * (md.kNoiseFadeCubic + t * (md.kNoiseFadeQuintic * t - md.kNoiseFadeQuartic));
}

// The neighbour one lattice unit up, wrapped at the period as an unsigned remainder; the base
// coordinate itself is not wrapped.
int32_t Wrapped(int32_t i, int32_t period) {
  // With period 4, coordinate 3 gives 0 and 1 gives 2. Unsigned arithmetic keeps the addition free
  // of signed overflow, and a period of 0 skips the remainder.
  const uint32_t next = static_cast<uint32_t>(i) + 1u;
  const uint32_t p = static_cast<uint32_t>(period);
  return static_cast<int32_t>(p != 0 ? next % p : next);
}

}  // namespace

NoiseImage& NoiseImageRecord() { return g_noiseImage; }

void NoiseImage::Create() {
  noiseTime = 0.0f;
  volume = MakeVolumeTexture(kNoiseVolumeSide, kNoiseVolumeSide, kNoiseVolumeSide, 1,
                             kNoiseVolumeFormat);
  imageTarget = MakeRenderTarget(kNoiseImageSide, kNoiseImageSide, kNoiseImageFormat, 0, 0);
  image = MakeTexture2D(kNoiseImageSide, kNoiseImageSide, kNoiseImageFormat);
  FillNoiseVolume(volume);
}

uint32_t NoiseLatticeHash(int32_t x, int32_t y, int32_t z, int32_t period) {
  // All arithmetic is unsigned, so overflow wraps in a defined way and the hash repeats exactly
  // for equal inputs.
  uint32_t n = static_cast<uint32_t>(x) + 79u * static_cast<uint32_t>(y) +
               397u * static_cast<uint32_t>(z) + static_cast<uint32_t>(period);
  n = (n << 13) ^ n;
  // The mask clears the top bit, leaving 0 to 2^31 - 1. All-zero inputs give 1376312589, which
  // NoiseLatticeValue turns into about -0.28.
  return (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
}

float NoiseLatticeValue(int32_t x, int32_t y, int32_t z, int32_t period) {
  return 1.0f - static_cast<float>(NoiseLatticeHash(x, y, z, period)) * md::Data().kNoiseHashScale;
}

float TileableNoise(float x, float y, float z, int32_t period) {
  // Floor, not a plain cast, keeps the fraction from 0 up for negative input: -0.5 gives cell -1
  // and fraction 0.5.
  const auto ix = static_cast<int32_t>(std::floor(x));
  const auto iy = static_cast<int32_t>(std::floor(y));
  const auto iz = static_cast<int32_t>(std::floor(z));
  const float tx = x - static_cast<float>(ix);
  const float ty = y - static_cast<float>(iy);
  const float tz = z - static_cast<float>(iz);
  const int32_t xs[2] = {ix, Wrapped(ix, period)};
  const int32_t ys[2] = {iy, Wrapped(iy, period)};
  const int32_t zs[2] = {iz, Wrapped(iz, period)};
  const float wz = Fade(tz);
  float alongZ[2][2];
  for (int a = 0; a < 2; ++a) {
    for (int b = 0; b < 2; ++b) {
      // Blends the eight corners down to four along z, then two along y, then one along x. The
      // first index of alongZ is the x corner, the second the y corner.
      alongZ[a][b] = Lerp(NoiseLatticeValue(xs[a], ys[b], zs[0], period),
                          NoiseLatticeValue(xs[a], ys[b], zs[1], period), wz);
    }
  }
  const float wy = Fade(ty);
  const float alongY0 = Lerp(alongZ[0][0], alongZ[0][1], wy);
  const float alongY1 = Lerp(alongZ[1][0], alongZ[1][1], wy);
  return Lerp(alongY0, alongY1, Fade(tx));
}

void WriteNoiseVolume(uint32_t* texels) {
  const auto& md = md::Data();
  const float half = md.kHalfFactor;
  for (uint32_t z = 0; z < kNoiseVolumeSide; ++z) {
    for (uint32_t y = 0; y < kNoiseVolumeSide; ++y) {
      for (uint32_t x = 0; x < kNoiseVolumeSide; ++x) {
        float sum = 0.0f;
        float amplitude = half;
        // p is both the octave's frequency and its period, doubling from 2 to 64. With a lattice
        // scale of 1/64, x = 63 at p = 2 lands at about 1.97, between corners 1 and 0, so opposite
        // faces of the volume join.
        uint32_t p = 2;
        for (uint32_t octave = 0; octave < kNoiseOctaves; ++octave) {
          const float n = TileableNoise(static_cast<float>(x * p) * md.kNoiseLatticeScale,
                                        static_cast<float>(y * p) * md.kNoiseLatticeScale,
                                        static_cast<float>(z * p) * md.kNoiseLatticeScale,
                                        static_cast<int32_t>(p));
          sum = sum + amplitude * n;
          amplitude = amplitude * half;
          p = 2 * p;
        }
        // Moves the signed sum from around 0 to around one half; the clamp keeps the byte
        // conversion below in range.
        float v = half * (1.0f + sum);
        if (v < 0.0f) {
          v = 0.0f;
        } else if (v > 1.0f) {
          v = 1.0f;
        }
        const float scaled = v * md.kNoiseByteScale;
        // Truncates to a byte, which the multiplication repeats in all four channels: 0x80 becomes
        // 0x80808080.
        const uint32_t b = static_cast<uint32_t>(static_cast<int32_t>(scaled)) & 0xFFu;
        *texels++ = b * 0x01010101u;
      }
    }
  }
}

void FillNoiseVolume(gpu::D3DBaseTexture* volume) {
  auto* box = static_cast<gpu::D3DVolumeTexture*>(volume);
  gpu::D3DLockedBox locked;
  gpu::D3DVolumeTexture_LockBox(box, 0, &locked, nullptr, 0);
  // The texels lie without gaps whatever pitches the lock reports.
  if (locked.bits != nullptr) WriteNoiseVolume(static_cast<uint32_t*>(locked.bits));
  gpu::D3DTexture_UnlockRect(volume, 0);
}

void RenderNoisePass(NoiseImage& noise) {
  constexpr uint32_t kCullNone = 0;
  constexpr uint32_t kCullDefault = 6;
  constexpr uint32_t kWrap = 0;
  constexpr uint32_t kLinear = 1;
  gpu::D3DDevice* device = Display().device;
  gpu::D3DDevice_SetRenderTarget(device, 0, noise.imageTarget);
  gpu::D3DDevice_SetDepthStencilSurface(device, nullptr);
  gpu::D3DDevice_SetRenderState_ZEnable(device, 0);
  gpu::D3DDevice_SetRenderState_CullMode(device, kCullNone);
  gpu::D3DDevice_SetRenderState_AlphaBlendEnable(device, 0);
  SetBlendOpaque();
  // Only the first component carries the time.
  const float time[4] = {noise.noiseTime, 0.0f, 0.0f, 0.0f};
  gpu::D3DDevice_SetPixelShaderConstantF(device, 0, time, 1);
  // Wrapping on all three axes matches the tileable volume, so coordinates that run past 1 show no
  // seam.
  gpu::D3DDevice_SetSamplerState_AddressU(device, 0, kWrap);
  gpu::D3DDevice_SetSamplerState_AddressV(device, 0, kWrap);
  gpu::D3DDevice_SetSamplerState_AddressW(device, 0, kWrap);
  gpu::D3DDevice_SetSamplerState_MinFilter(device, 0, kLinear);
  gpu::D3DDevice_SetSamplerState_MagFilter(device, 0, kLinear);
  BindShaderSlot(SHADER_NOISE);
  gpu::D3DDevice_SetTexture(device, 0, noise.volume);
  if (auto* v = static_cast<float*>(gpu::D3DDevice_BeginVertices(device, gpu::kQuadList, 4, 8))) {
    const float low = md::Data().kNoiseQuadLow;
    const float high = 1.0f;
    // Four corners of two floats each, 8 bytes per vertex, in order round the quad.
    const float quad[8] = {low, low, low, high, high, high, high, low};
    std::memcpy(v, quad, sizeof(quad));
    gpu::D3DDevice_EndVertices(device);
  }
  // Copies the target into the image without clearing it. Culling and depth testing are then set
  // back for the passes that follow.
  gpu::D3DDevice_Resolve(device, 0, nullptr, noise.image, nullptr, 0, 0, nullptr, 1.0f, 0, nullptr);
  gpu::D3DDevice_SetRenderState_CullMode(device, kCullDefault);
  gpu::D3DDevice_SetRenderState_ZEnable(device, 1);
}

}  // namespace game
