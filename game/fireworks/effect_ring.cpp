#include "game/fireworks/effect_ring.h"

#include <algorithm>
#include <cstring>

#include "game/fireworks/particle_system.h"

namespace game {
namespace {

// Copies at most sizeof(T) bytes of a payload; a short payload leaves T's defaults behind.
template <typename T>
T ReadPayload(const uint32_t* words, uint32_t size) {
  T value{};
  std::memcpy(static_cast<void*>(&value), words, std::min<size_t>(size, sizeof(T)));
  return value;
}

}  // namespace

uint32_t RingBufferPush(RingBuffer& ring, uint32_t tag, const void* data, uint32_t size) {
  const uint64_t need = (uint64_t{size} + 3) / 4 + 2;
  const uint32_t r = ring.readIndex.load(std::memory_order_acquire);
  const uint32_t w = ring.writeIndex.load(std::memory_order_relaxed);
  uint32_t p;
  if (w < r) {
    if (need >= r - w) return 0;
    p = w;
  } else if (need <= kEffectRingWords - w) {
    p = w;
  } else {
    // The marker lies past the write index until an entry is written there, so a failed wrap
    // leaves the readable part of the ring as it was.
    if (w != kEffectRingWords) ring.data[w] = kEffectRingWrapMarker;
    if (need >= r) return 0;
    p = 0;
  }
  ring.data[p] = tag;
  ring.data[p + 1] = size;
  if (size > 0) std::memcpy(&ring.data[p + 2], data, size);
  ring.writeIndex.store(p + static_cast<uint32_t>(need), std::memory_order_release);
  return 1;
}

uint32_t DispatchEffectCommand(RingBuffer& ring, ParticleSystem& system) {
  const uint32_t w = ring.writeIndex.load(std::memory_order_acquire);
  const uint32_t r = ring.readIndex.load(std::memory_order_relaxed);
  if (w == r) return 0;
  uint32_t p = r;
  if (p >= kEffectRingWords || ring.data[p] == kEffectRingWrapMarker) p = 0;
  const uint32_t tag = ring.data[p];
  const uint32_t size = ring.data[p + 1];
  const uint32_t* payload = &ring.data[p + 2];
  const uint32_t next = p + 2 + (size + 3) / 4;

  switch (tag) {
    case kEffectCmdSpawn: {
      const auto command = ReadPayload<SpawnCommand>(payload, size);
      if (command.emitter == nullptr) break;  // an active slot always has an emitter
      EmitterSlot* slot = system.AllocateSlot();
      if (slot == nullptr) {
        // Nothing else will ever hold this tree: take and drop one reference, which frees it.
        EmitterRef discard(command.emitter);
        break;
      }
      std::copy_n(command.position, 4, slot->position);
      std::copy_n(command.velocity, 4, slot->velocity);
      slot->colour = command.colour;
      slot->mode = command.mode;
      slot->duration = command.duration;
      slot->emitter.Assign(command.emitter);
      break;
    }
    case kEffectCmdReset: {
      const auto command = ReadPayload<ResetCommand>(payload, size);
      system.Reset(command.time);
      if (!(command.timeScale < 0.0f)) system.timeScale = command.timeScale;
      break;
    }
    case kEffectCmdFrame:
      system.SetFrameView(ReadPayload<FrameView>(payload, size));
      break;
    default:
      break;
  }
  ring.readIndex.store(next, std::memory_order_release);
  return 1;
}

}  // namespace game
