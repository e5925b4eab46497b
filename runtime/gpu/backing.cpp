/*
 * Allocates the page-aligned memory behind GPU objects and tears a backing down with what it owns.
 * DestroyBacking does not consult the reference count, so the caller must have settled that nobody
 * uses the backing any more.
 */
#include "runtime/gpu/backing.h"

#include <cstdlib>
#include <cstring>

namespace loom::gpu {

uint8_t* AllocateGpuMemory(size_t size) {
  // aligned_alloc wants a size that is a multiple of the alignment: 5000 becomes 8192, and 0 is
  // raised to one page below.
  const size_t rounded = (size + 4095) & ~size_t{4095};
  void* p = std::aligned_alloc(4096, rounded == 0 ? 4096 : rounded);
  if (p != nullptr) {
    std::memset(p, 0, rounded == 0 ? 4096 : rounded);
  }
  return static_cast<uint8_t*>(p);
}

void FreeGpuMemory(uint8_t* memory) { std::free(memory); }

void DestroyBacking(Backing* backing) {
  if (backing == nullptr) {
    return;
  }
  if (!backing->external) {
    FreeGpuMemory(backing->memory);
  }
  // The object is held by its base type, so the backing's type picks the class to delete; a
  // mismatch would destroy it as the wrong class.
  if (backing->ownsObject && backing->object != nullptr) {
    switch (backing->type) {
      case ResourceType::kTexture:
        delete static_cast<D3DTexture*>(backing->object);
        break;
      case ResourceType::kVolumeTexture:
        delete static_cast<D3DVolumeTexture*>(backing->object);
        break;
      case ResourceType::kCubeTexture:
        delete static_cast<D3DCubeTexture*>(backing->object);
        break;
      case ResourceType::kSurface:
        delete static_cast<D3DSurface*>(backing->object);
        break;
      case ResourceType::kVertexBuffer:
        delete static_cast<D3DVertexBuffer*>(backing->object);
        break;
      case ResourceType::kIndexBuffer:
        delete static_cast<D3DIndexBuffer*>(backing->object);
        break;
      case ResourceType::kVertexDeclaration:
        delete static_cast<D3DVertexDeclaration*>(backing->object);
        break;
      case ResourceType::kVertexShader:
        delete static_cast<D3DVertexShader*>(backing->object);
        break;
      case ResourceType::kPixelShader:
        delete static_cast<D3DPixelShader*>(backing->object);
        break;
      case ResourceType::kNone:
        break;
    }
  }
  delete backing;
}

}  // namespace loom::gpu
