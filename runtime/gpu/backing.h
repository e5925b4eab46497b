// runtime/gpu/backing.h: what the device keeps behind an object it made (or behind a
// header the game made, once the device has seen it drawn): CPU memory, the bookkeeping
// that decides when that memory is taken for the GPU, and the back end's object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/gpu/d3d_resources.h"
#include "runtime/gpu/texture_format.h"

namespace loom::gpu {

class D3DDevice;

struct Backing {
  ResourceType type = ResourceType::kNone;
  D3DDevice* device = nullptr;
  D3DResource* object = nullptr;  // the record the game holds; owned when made by the device
  bool ownsObject = true;
  std::atomic<int32_t> refs{1};

  // CPU memory: owned and page-aligned for device objects; for headers over memory the game
  // placed itself, `memory` is that address and `external` is set.
  uint8_t* memory = nullptr;
  size_t size = 0;
  bool external = false;

  // Immutable description (textures and surfaces).
  uint32_t format = 0;
  FormatInfo info;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t levels = 1;
  uint32_t samples = 1;
  uint32_t indexFormat = 0;
  // A header over another texture's memory reads that texture (the stencil view).
  Backing* aliasOf = nullptr;

  // Bumped by every lock and unlock, on any thread.
  std::atomic<uint32_t> version{0};
  std::atomic<bool> locked{false};

  // Drawing thread only: what has been handed to the back end since `takenVersion`.
  uint32_t takenVersion = 0;
  bool taken = false;
  size_t validBegin = 0;
  size_t validEnd = 0;

  // Render thread only.
  void* backendObject = nullptr;
};

// CPU memory of device objects: page-aligned, zero-filled. Null when the host refuses.
uint8_t* AllocateGpuMemory(size_t size);
void FreeGpuMemory(uint8_t* memory);

// Releases the backing, its CPU memory (when owned) and the object the device made.
void DestroyBacking(Backing* backing);

}  // namespace loom::gpu
