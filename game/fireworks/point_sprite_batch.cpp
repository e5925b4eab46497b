/*
 * Steps a packed array of moving sprites once a frame and turns the survivors into point vertices.
 * UpdatePointSpriteObjects runs the callbacks, integrates motion, fades and expires, then calls
 * Fill, which picks the buffer that Draw submits. Init has to run before Create, because the
 * buffer size follows from `capacity`. Sprites are stored by value, so a pointer from Append holds
 * only until a Retire moves that record.
 */
#include "game/fireworks/point_sprite_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/flow/game_instance.h"
#include "game/foundation/disc_error.h"
#include "game/foundation/display_targets.h"
#include "game/foundation/float_convert.h"
#include "game/foundation/scene_list.h"
#include "game/gameplay/play_timeline.h"
#include "game/gameplay/rhythm.h"
#include "game/module_data.h"
#include "runtime/gpu/d3d_api.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

constexpr uint32_t kVertexStride = sizeof(PointSpriteVertex);
constexpr uint32_t kPrimitivePointList = 1;

// Room for seven vertices a sprite plus one. Fill writes at most one a sprite, so it cannot run
// past the lock, and a capacity of 0 still asks for one stride.
uint32_t BufferBytes(int32_t capacity) {
  return static_cast<uint32_t>(capacity) * 7 * kVertexStride + kVertexStride;
}

// Adding 0.5 turns the truncating cast into rounding: 0.5 becomes 128. The negated comparison also
// sends NaN to 0, and the upper test clamps before the cast, so 1.0 (255.5) gives 255.
uint32_t ColourByte(float value) {
  const float scaled = value * 255.0f + 0.5f;
  if (!(scaled > 0.0f)) return 0;
  return scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
}

// The node list the shells' nodes live in.
SceneList* ActiveSceneList() {
  PlayTimeline* timeline = Game().playTimeline.get();
  return timeline != nullptr ? timeline->sceneList : nullptr;
}

}  // namespace

// Alpha comes from w and takes the top byte, then x, y and z follow as red, green and blue: {1, 0,
// 0, 1} packs to 0xFFFF0000.
uint32_t PackColour(const Vector4& colour) {
  return ColourByte(colour.w) << 24 | ColourByte(colour.x) << 16 | ColourByte(colour.y) << 8 |
         ColourByte(colour.z);
}

PointSpriteBatch* PointSpriteBatch::Init(int32_t capacity_) {
  // A negative capacity counts as 0; cast to size_t below, it would ask for an enormous array.
  capacity = std::max(capacity_, 0);
  sprites = std::make_unique<PointSprite[]>(static_cast<size_t>(capacity) + 1);
  gravity = md::Data().kParticleGravity;
  lastTime = 0.0f;
  steppedCallbacks = 1;
  maxCallbackSteps = 2;
  count = 0;
  vertexCount = 0;
  bufferIndex = 0;
  return this;
}

int32_t PointSpriteBatch::Create() {
  for (gpu::D3DVertexBuffer*& buffer : vertexBuffers) {
    buffer = gpu::D3DDevice_CreateVertexBuffer(Display().device, BufferBytes(capacity), 0, 0);
    if (buffer == nullptr) DiscErrorLoop("the shells' vertex buffer");
  }
  bufferIndex = 0;
  currentBuffer = vertexBuffers[0];
  return 0;
}

PointSprite* PointSpriteBatch::Append() {
  if (sprites == nullptr || count >= static_cast<uint32_t>(capacity)) return nullptr;
  PointSprite& sprite = sprites[count++];
  // The slot may still hold a retired sprite, so its old callbacks and owner pointer are wiped
  // before reuse.
  sprite = PointSprite{};
  return &sprite;
}

void PointSpriteBatch::Clear(float time) {
  count = 0;
  vertexCount = 0;
  lastTime = time;
}

// Needs index < count. The node goes first, while its pointer is still in the record; then the
// last sprite fills the hole. With five sprites, retiring index 1 copies record 4 into it and
// leaves four, so order is not kept.
void PointSpriteBatch::Retire(uint32_t index) {
  PointSprite& sprite = sprites[index];
  if (sprite.owner != nullptr) {
    if (SceneList* list = ActiveSceneList()) {
      list->RemoveAndDelete(sprite.owner);
    } else {
      delete sprite.owner;
    }
  }
  --count;
  // Retiring the last sprite moves nothing, so nothing is written into the node just freed.
  if (index == count) return;
  sprite = sprites[count];
  if (sprite.owner != nullptr) sprite.owner->target = &sprite;
}

void PointSpriteBatch::UpdatePointSpriteObjects(float time) {
  float dt = time - lastTime;
  lastTime = time;
  if (!std::isfinite(dt)) dt = 0.0f;
  // The product of dt and the step rate is capped by maxCallbackSteps: 5 steps become 2 under
  // Init's setting. Zero or a negative count runs no callback.
  const int32_t steps =
      std::min(FloatToInt32Saturated(dt * md::Data().kCallbackStepRate), maxCallbackSteps);

  for (uint32_t i = 0; i < count;) {
    PointSprite& s = sprites[i];
    if (s.updateCallback != nullptr) {
      if (steppedCallbacks == 0) {
        s.updateCallback(s, dt);
      } else {
        // Each repetition gets the whole frame's dt, not a share of it.
        for (int32_t k = 0; k < steps; ++k) s.updateCallback(s, dt);
      }
    }
    s.remaining -= dt;
    s.age += dt;
    if (s.remaining > 0.0f) {
      s.movement.y += gravity * dt;
      // Drag works on the velocity after gravity, and the position then moves by the new velocity.
      // With dt 0.1, drag 1 and no acceleration, an x speed of 10 drops to 9 and x advances by
      // 0.9.
      const Vector3 v = s.movement;
      s.movement.x += (s.acceleration.x - s.drag * v.x) * dt;
      s.movement.y += (s.acceleration.y - s.drag * v.y) * dt;
      s.movement.z += (s.acceleration.z - s.drag * v.z) * dt;
      s.position.x += s.movement.x * dt;
      s.position.y += s.movement.y * dt;
      s.position.z += s.movement.z * dt;
      // What age gains, `remaining` loses, so their sum stays the total life: age 1 with 3 left
      // gives 0.25. `remaining` set anew by a callback changes that total.
      const float progress = s.age / (s.age + s.remaining);
      s.colour = {s.startColour.x + (s.endColour.x - s.startColour.x) * progress,
                  s.startColour.y + (s.endColour.y - s.startColour.y) * progress,
                  s.startColour.z + (s.endColour.z - s.startColour.z) * progress,
                  s.startColour.w + (s.endColour.w - s.startColour.w) * progress};
      const float startSize = static_cast<float>(s.startSizeByte);
      s.size = startSize + (static_cast<float>(s.endSizeByte) - startSize) * progress;
      ++i;
      continue;
    }
    // The launcher hears of the expiry before the sprite's own callback, and both before Retire,
    // so the record and its node still exist for them.
    if (s.owner != nullptr && s.owner->launcher != nullptr) s.owner->launcher->OnShellExpired(s);
    if (s.expireCallback != nullptr) s.expireCallback(s);
    if (s.remaining > 0.0f) {  // a callback gave the shell new life
      ++i;
      continue;
    }
    Retire(i);  // index i now holds the moved sprite, which is visited next
  }
  Fill();
}

void PointSpriteBatch::Fill() {
  bufferIndex = (bufferIndex + 1) % static_cast<int32_t>(kPointSpriteBufferCount);
  currentBuffer = vertexBuffers[static_cast<size_t>(bufferIndex)];
  // Zeroed before the early returns, so that a missing buffer or failed lock leaves Draw nothing
  // to submit.
  vertexCount = 0;
  if (currentBuffer == nullptr) return;
  auto* out = static_cast<PointSpriteVertex*>(
      gpu::D3DVertexBuffer_Lock(currentBuffer, 0, BufferBytes(capacity), 0));
  if (out == nullptr) return;  // a failed lock draws nothing this frame
  for (uint32_t i = 0; i < count; ++i) {
    const PointSprite& s = sprites[i];
    if (s.position.y < 0.0f) continue;  // under the ground plane
    out[vertexCount++] = {s.position.x, s.position.y, s.position.z, PackColour(s.colour), s.size};
  }
  gpu::D3DVertexBuffer_Unlock(currentBuffer);
}

void PointSpriteBatch::Draw() {
  if (vertexCount == 0 || currentBuffer == nullptr) return;
  gpu::D3DDevice* device = Display().device;
  gpu::D3DDevice_SetStreamSource(device, 0, currentBuffer, 0, kVertexStride);
  gpu::D3DDevice_DrawVertices(device, kPrimitivePointList, 0, vertexCount);
  // Unbinds the buffer, so the device no longer holds it as its stream when a later Fill locks it.
  gpu::D3DDevice_SetStreamSource(device, 0, nullptr, 0, 0);
}

}  // namespace game
