// game/render/triple_buffered_mesh.h: the spark mesh of the firework shells: primary sparks that
// the shells' flights add, each shedding embers (secondaries) at a random rate, moved under
// gravity and drag on the main thread and drawn as point sprites from one of three vertex
// buffers used in turn, so the CPU writes one while the GPU may still read the other two.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/render/effect_targets.h"

namespace loom::gpu {
struct D3DVertexBuffer;
}

namespace game {

// One point-sprite vertex: position, ARGB colour word, point size. The fireworks' shell batch
// draws the same layout.
struct PointSpriteVertex {
  float x, y, z;
  uint32_t colour;
  float size;
};
static_assert(sizeof(PointSpriteVertex) == 20);

inline constexpr uint32_t kSparkMeshBufferCount = 3;
// Elements past this make the array request more than the 32-bit heap can give.
inline constexpr uint32_t kSparkMeshMaxCapacity = 0x5555555u;

class TripleBufferedMesh {
 public:
  TripleBufferedMesh() = default;
  TripleBufferedMesh(const TripleBufferedMesh&) = delete;
  TripleBufferedMesh& operator=(const TripleBufferedMesh&) = delete;

  // Both element arrays of `capacity` sparks (not cleared) and the three vertex buffers, room
  // for a vertex per primary and per secondary. Arrays that cannot be had end the game; a buffer
  // the device refuses is a damaged disc.
  TripleBufferedMesh* Create(uint32_t capacity);
  // Empties both arrays and restarts the clock; the buffer drawn last stays current.
  void Reset(float time);
  // One step to `time` (never backwards): primaries fall, age and shed embers; embers, new ones
  // included, fall and age; dead sparks are replaced by the last of their array.
  void Step(float time);
  // Writes every live spark into the next buffer: primaries at the fixed size, embers fading and
  // shrinking with their life.
  void Fill();
  // Draws the current buffer as a point list with the caller's shaders, texture and states.
  void Draw();

  std::unique_ptr<SparkElement[]> primaries;
  std::unique_ptr<SparkElement[]> secondaries;
  uint32_t primaryCount = 0;
  uint32_t secondaryCount = 0;
  uint32_t primaryCapacity = 0;
  uint32_t secondaryCapacity = 0;
  std::array<loom::gpu::D3DVertexBuffer*, kSparkMeshBufferCount> vertexBuffers{};
  uint32_t currentBuffer = 0;
  uint32_t drawnVertexCount = 0;
  float lastTime = 0.0f;
};

// A colour of four floats as an ARGB word through the module's per-channel factors k: each
// channel's t = 3 - v k gives 0 below 3, 255 above 3 + 255 steps of the float's last place,
// else t's low byte; with the game's factors that is v x 255 rounded, clamped to 0..255.
uint32_t EncodeSparkColour(const Vector4& colour);

}  // namespace game
