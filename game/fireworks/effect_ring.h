// game/fireworks/effect_ring.h: the command ring from the game's main thread to the fireworks
// coordinator (one producer, one consumer, no lock). Entries are tagged words: tag, payload
// size in bytes, then the payload padded to whole words. An entry that does not fit before the
// end leaves the marker -1 and starts again at word 0. Nothing outside the process reads the
// ring, so its words are in host order.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "game/foundation/matrix.h"

namespace game {

class Emitter;
class ParticleSystem;

inline constexpr uint32_t kEffectCmdSpawn = 1;
inline constexpr uint32_t kEffectCmdReset = 2;  // {float start time, float time scale}
inline constexpr uint32_t kEffectCmdFrame = 3;  // {world matrix of the current view, songTime}
inline constexpr uint32_t kEffectRingWords = 16384;
inline constexpr uint32_t kEffectRingDataSize = kEffectRingWords * 4;
inline constexpr uint32_t kEffectRingWrapMarker = 0xFFFFFFFFu;

inline constexpr int32_t kEmitBurst = 0;    // EMIT_BURST
inline constexpr int32_t kEmitStream = 1;   // EMIT_STREAM
inline constexpr int32_t kEmitDelayed = 2;  // EMIT_DELAYED

// A new emitter tree for a free slot. The native pointer makes the entry 15 words.
#pragma pack(push, 4)
struct SpawnCommand {
  float position[4] = {};
  float velocity[4] = {};
  uint32_t colour = 0xFFFFFFFFu;  // ARGB
  float duration = 0.0f;          // stream length or start delay, seconds
  int32_t mode = kEmitBurst;
  Emitter* emitter = nullptr;  // the root, with no reference yet
};
#pragma pack(pop)
static_assert(sizeof(SpawnCommand) == 44 + sizeof(Emitter*));

struct ResetCommand {
  float time = 0.0f;
  float timeScale = -1.0f;  // below zero: keep the default of one
};

struct FrameView {
  Matrix view;
  float time = 0.0f;
};
static_assert(sizeof(FrameView) == 68);

struct RingBuffer {
  std::array<uint32_t, kEffectRingWords> data{};
  std::atomic<uint32_t> readIndex{0};   // words; written by the consumer only
  std::atomic<uint32_t> writeIndex{0};  // words; written by the producer only
};

// 1 when the entry (tag, size, the data padded to whole words) was queued, 0 when the ring had
// no room; then nothing is queued. Main thread only.
uint32_t RingBufferPush(RingBuffer& ring, uint32_t tag, const void* data, uint32_t size);

// Applies one entry to the system: 1 when one was consumed, 0 when the ring was empty. A spawn
// that finds no free slot has its tree destroyed here. Coordinator only.
uint32_t DispatchEffectCommand(RingBuffer& ring, ParticleSystem& system);

}  // namespace game
