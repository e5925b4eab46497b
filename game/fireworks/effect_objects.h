// game/fireworks/effect_objects.h: the lit-sprite system (TimedSystem) the game object owns
// beside the particle system: at most `spriteCapacity` camera-facing smoke and flare sprites,
// moved, aged and lit on the CPU from the brightest scene nodes, drawn in one quad-list call lit
// on the GPU by up to six burst lights. Shell flights and SpawnEffect queue spawn requests and
// add lights during the frame; the next frame's step turns the requests into sprites. Main
// thread only; it shares g_randomSeed with the coordinator, which the frame hand-shake keeps
// apart.
#pragma once

#include <array>
#include <cstdint>

#include "game/foundation/float_convert.h"
#include "game/foundation/matrix.h"
#include "game/render/matrix_array.h"

namespace loom::gpu {
struct D3DTexture;
struct D3DVertexBuffer;
}  // namespace loom::gpu

namespace game {

class GameInstance;

inline constexpr int32_t kSpawnSphere = 0;  // SPAWN_SPHERE: at rest on a sphere of radius value
inline constexpr int32_t kSpawnSpray = 1;   // SPAWN_SPRAY: out of the centre, speed scale value
inline constexpr uint32_t kBurstLightCapacity = 6;
inline constexpr uint32_t kSceneLightCount = 8;
inline constexpr uint32_t kTimedSystemBufferCount = 3;
inline constexpr uint32_t kLitSpriteVertexBytes = 28;
inline constexpr uint32_t kLitSpriteBytes = 4 * kLitSpriteVertexBytes;

// One live sprite: twelve floats, then four words; copied whole.
struct TimedSprite {
  Vector3 position;
  float life = 0.0f;  // 1 at birth; removed once below 0
  Vector3 velocity;
  float decayRate = 0.0f;
  float birthSize = 0.0f;
  float deathSize = 0.0f;
  float angle = 0.0f;
  float spinRate = 0.0f;
  uint32_t litColour = 0;  // ARGB, from the scene lights
  uint32_t sortKey = 0;    // ascending is far to near
  uint32_t at56 = 0;
  uint32_t at60 = 0;
};
static_assert(sizeof(TimedSprite) == 64);

struct BurstLight {
  Vector3 position;
  float decayRate = 0.0f;  // 1 / duration
  Vector3 colour;
  float intensity = 0.0f;  // 1 when added; removed once below 0
};

struct SpawnRequest {
  int32_t kind = 0;
  Vector3 position;
  float value = 0.0f;
  uint32_t count = 0;
};
static_assert(sizeof(SpawnRequest) == 24);

using SpriteArray = RecordArray<TimedSprite>;
using SpawnQueue = RecordArray<SpawnRequest>;

// Copies a sprite field by field: its twelve floats, then its four words.
void CopyFloatRecord(TimedSprite* destination, const TimedSprite& source);

class TimedSystem {
 public:
  // For tests and headless tools: the arrays without textures or vertex buffers; Render then
  // draws nothing.
  struct NoDeviceResources {};

  // An entry of the scene-light table (the scene file's lights are the renderer's own).
  struct SceneLight {
    Vector3 position;
    float brightness = 0.0f;
    Vector3 colour;
    float weight = 0.0f;  // 1 from a node, 0 for a filler
  };

  // Reserves the sprites, loads both textures and makes the three vertex buffers; a texture or
  // buffer that cannot be had is a damaged disc.
  explicit TimedSystem(uint32_t capacity);
  TimedSystem(uint32_t capacity, NoDeviceResources);
  TimedSystem(const TimedSystem&) = delete;
  TimedSystem& operator=(const TimedSystem&) = delete;

  // Draws the live sprites into the bound target with the blend state the caller set; nothing
  // at all without sprites.
  void Render();
  // One request for the next step; the count is kept within 0 to spriteCapacity.
  void QueueSpawn(int32_t kind, Vector3 position, float value, int32_t count);
  // A burst light of intensity 1 fading over `duration` seconds; a seventh replaces the
  // weakest (the first of equals).
  void AddLight(const Vector4& position, const Vector4& colour, float duration);
  // The queued requests into sprites, in queue order; the queue keeps its storage.
  void DrainSpawnQueue();
  void SpawnSphereSprite(const Vector4& position, const Vector4& velocity);
  void SpawnSpraySprite(const Vector4& position, const Vector4& velocity);

  // The sort workspace of the frame tick's radix sort.
  std::array<std::array<uint32_t, 256>, 4> sortCounters{};
  std::array<TimedSprite*, 256> sortDestinations{};
  SpriteArray sortScratch;
  SpriteArray elements;  // the live sprites
  uint32_t spriteCapacity = 0;
  std::array<SceneLight, kSceneLightCount> sceneLights{};
  uint32_t sceneLightCount = 0;
  std::array<BurstLight, kBurstLightCapacity> burstLights{};
  uint32_t burstLightCount = 0;
  loom::gpu::D3DTexture* primaryTexture = nullptr;
  loom::gpu::D3DTexture* alternateTexture = nullptr;
  std::array<loom::gpu::D3DVertexBuffer*, kTimedSystemBufferCount> vertexBuffers{};
  uint32_t currentBuffer = 0;
  Vector4 birthColour;
  Vector4 deathColour;
  float lastTime = 0.0f;
  uint8_t useAlternateTexture = 0;
  uint8_t resetPending = 0;  // the next step clears the sprites and lights
  float resetTime = 0.0f;    // and restarts the clock here
  SpawnQueue spawnQueue;

 private:
  void InitArrays(uint32_t capacity);
  void SpawnSprite(const Vector4& position, const Vector4& velocity, float lifetimeScale,
                   float lifetimeBase, float birthSize, float deathScale, float deathBase);
};

// One frame of the lit sprites at the clock `now` (seconds): reset, spawning, the scene-light
// table, burst-light fade, motion, lighting and sort keys. A clock that goes back, or is not a
// number, moves nothing.
void StepTimedSystem(TimedSystem& system, float now);

// The colour encoding of the lit sprites: each channel the nearest integer to 255 x component
// x gain, limited to 0..255; alpha in the top byte. Inline: every sprite's step and fill make two.
inline uint32_t EncodeLitColour(const Vector4& colour, const Vector4& gain) {
  const auto channel = [](float value, float g) {
    const float scaled = 255.0f * value * g;
    if (!(scaled > 0.0f)) return 0u;
    if (scaled > 255.0f) return 255u;
    return static_cast<uint32_t>(NearbyIntFloat(scaled));
  };
  return channel(colour.w, gain.w) << 24 | channel(colour.x, gain.x) << 16 |
         channel(colour.y, gain.y) << 8 | channel(colour.z, gain.z);
}

}  // namespace game
