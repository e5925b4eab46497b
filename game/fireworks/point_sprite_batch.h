// game/fireworks/point_sprite_batch.h: the shells in flight. Each is one PointSprite, a small
// self-moving object with a flight callback, kept in the PointSpriteBatch and drawn as one point
// sprite from one of three vertex buffers used in turn. Live sprites occupy the first `count`
// records; retiring one moves the last into its place and points that sprite's scene node at
// the new place. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/foundation/matrix.h"
#include "game/foundation/scene_node.h"
#include "game/render/triple_buffered_mesh.h"

namespace loom::gpu {
struct D3DVertexBuffer;
}

namespace game {

class PointSprite;
using PointSpriteUpdate = void (*)(PointSprite& sprite, float dt);
using PointSpriteExpire = void (*)(PointSprite& sprite);

// One shell: the seam's fields (state, lane mask and lane, hit state, age, remaining life,
// position, last displacement, chart event) and the batch's own.
class PointSprite : public ShellRecord {
 public:
  uint8_t startSizeByte = 0;  // point size at launch, 0..255
  uint8_t endSizeByte = 0;
  float size = 0.0f;
  uint8_t subKind = 0;
  uint8_t player = 0;  // whose prompt style the shell is drawn with
  Vector4 startColour;
  Vector4 endColour;
  Vector4 colour;
  Vector3 acceleration;
  float drag = 0.0f;
  float spare = 0.0f;
  PointSpriteUpdate updateCallback = nullptr;
  PointSpriteExpire expireCallback = nullptr;
  SceneNode* owner = nullptr;  // the shell's scene node, whose target points back here
};

inline constexpr uint32_t kPointSpriteBufferCount = 3;

class PointSpriteBatch {
 public:
  PointSpriteBatch() = default;
  PointSpriteBatch(const PointSpriteBatch&) = delete;
  PointSpriteBatch& operator=(const PointSpriteBatch&) = delete;

  PointSpriteBatch* Init(int32_t capacity);
  // The three vertex buffers; a buffer the device cannot make is a damaged disc. Returns 0.
  int32_t Create();
  // The next free sprite, cleared and counted, or null when the batch is full.
  PointSprite* Append();
  // One frame at the game clock: callbacks, motion, fades, retirement, then Fill.
  void UpdatePointSpriteObjects(float time);
  // Refills the next vertex buffer with one vertex per sprite above the ground plane.
  void Fill();
  // Draws the current buffer as a point list; nothing when it holds no vertex.
  void Draw();
  // Drops every sprite without expiry handling and restarts the clock.
  void Clear(float time);

  float gravity = 0.0f;
  float lastTime = 0.0f;
  uint8_t steppedCallbacks = 0;
  int32_t maxCallbackSteps = 0;
  std::unique_ptr<PointSprite[]> sprites;
  int32_t capacity = 0;
  uint32_t count = 0;
  std::array<loom::gpu::D3DVertexBuffer*, kPointSpriteBufferCount> vertexBuffers{};
  loom::gpu::D3DVertexBuffer* currentBuffer = nullptr;
  int32_t bufferIndex = 0;
  uint32_t vertexCount = 0;

 private:
  void Retire(uint32_t index);
};

// The ARGB word of a colour of four floats in 0..1, each channel rounded and clamped (NaN 0).
uint32_t PackColour(const Vector4& colour);

}  // namespace game
