// game/fireworks/effect_ring.h: the command ring from the game's main thread to the fireworks
// coordinator (one producer, one consumer): tagged entries in 64 KiB of data, then the read
// index and the write index.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace game {

inline constexpr uint32_t kEffectCmdReset = 2;  // {float start time, float level value}
inline constexpr uint32_t kEffectCmdFrame = 3;  // {world matrix of the current view, songTime}
inline constexpr uint32_t kEffectRingDataSize = 65536;

struct RingBuffer {
  std::array<uint8_t, kEffectRingDataSize> data{};
  std::atomic<uint32_t> readIndex{0};
  std::atomic<uint32_t> writeIndex{0};
};

// 1 when the entry (tag, size, the data padded to whole words) was queued, 0 when the ring had
// no room; then nothing is queued.
uint32_t RingBufferPush(RingBuffer& ring, uint32_t tag, const void* data, uint32_t size);

}  // namespace game
