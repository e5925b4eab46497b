// game/render/noise_image.h: the animated noise image: a 256 x 256 texture that the noise pass
// renders every frame from a fixed 64 x 64 x 64 volume of tileable fractal value noise and a
// running time. The water samples it; the time runs only while a song or the Visualiser does.
#pragma once

#include <cstdint>

namespace loom::gpu {
struct D3DBaseTexture;
struct D3DSurface;
}  // namespace loom::gpu

namespace game {

constexpr uint32_t kNoiseVolumeSide = 64;
constexpr uint32_t kNoiseImageSide = 256;

class NoiseImage {
 public:
  // Makes the volume, the image and its target and fills the volume: once, on the start-up job.
  void Create();
  // Adds the frame's time step to the time the noise pass feeds its shader.
  void AdvanceTime(float dt) { noiseTime += dt; }

  loom::gpu::D3DBaseTexture* volume = nullptr;  // 8:8:8:8 linear, filled once
  loom::gpu::D3DBaseTexture* image = nullptr;   // receives the rendered noise
  loom::gpu::D3DSurface* imageTarget = nullptr;
  float noiseTime = 0.0f;
};
NoiseImage& NoiseImageRecord();  // g_noiseImage

// Value noise at (x, y, z) whose lattice repeats every `period` units along each axis (the far
// neighbour of lattice coordinate period - 1 is 0); the period also seeds the hash, so every
// octave is a noise of its own. Single-precision throughout, so the volume is the same on every
// machine.
float TileableNoise(float x, float y, float z, int32_t period);
// The noise value of one lattice corner: 1 - hash x 2^-30, in [-1, 1].
float NoiseLatticeValue(int32_t x, int32_t y, int32_t z, int32_t period);
uint32_t NoiseLatticeHash(int32_t x, int32_t y, int32_t z, int32_t period);

// The volume's 64^3 texels without gaps, x fastest, then y, then z: six octaves of noise,
// brightness b in all four channels.
void WriteNoiseVolume(uint32_t* texels);
// Writes the volume through its lock; a volume that is missing or cannot be locked stays as it
// is.
void FillNoiseVolume(loom::gpu::D3DBaseTexture* volume);

// Renders the image from the volume at the record's time. Leaves the image's target bound as
// render target 0 with no depth surface; the caller binds its own targets after.
void RenderNoisePass(NoiseImage& noise);

}  // namespace game
