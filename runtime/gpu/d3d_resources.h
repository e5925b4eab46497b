// runtime/gpu/d3d_resources.h: the device's objects as the game holds them, and the
// graphics utility calls that fill headers the device did not make.
//
// Every object is a plain record the game may also make itself (a texture header from the
// heap, a vertex-buffer header over memory of its own); only objects the device created
// carry a backing with CPU memory and a back-end object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/gpu/shader_container.h"
#include "runtime/gpu/vertex_elements.h"

namespace loom::gpu {

struct Backing;

enum class ResourceType : uint8_t {
  kNone,
  kTexture,
  kVolumeTexture,
  kCubeTexture,
  kSurface,
  kVertexBuffer,
  kIndexBuffer,
  kVertexDeclaration,
  kVertexShader,
  kPixelShader,
};

struct D3DResource {
  ResourceType type = ResourceType::kNone;
  Backing* backing = nullptr;  // set only on objects the device made
};

// A texture header: where the texels are and how to read them. `baseAddress` of a texture
// the device made is the page-aligned address of its memory.
struct D3DBaseTexture : D3DResource {
  uint32_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t levels = 1;
  uint32_t pitch = 0;  // bytes per row of blocks of level 0
  uintptr_t baseAddress = 0;
  uintptr_t mipAddress = 0;  // level 1 onwards; 0 when they follow level 0
};
struct D3DTexture : D3DBaseTexture {};
struct D3DVolumeTexture : D3DBaseTexture {};
struct D3DCubeTexture : D3DBaseTexture {};

struct D3DSurfaceParameters {
  uint32_t edramBase = 0;
  uint32_t hiZBase = 0;
  uint32_t colourExpBias = 0;
};

struct D3DSurface : D3DResource {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;
  uint32_t multiSample = 0;
  D3DSurfaceParameters parameters;
};

struct D3DVertexBuffer : D3DResource {
  uint32_t length = 0;
  uint32_t usage = 0;
  uintptr_t baseAddress = 0;
};

struct D3DIndexBuffer : D3DResource {
  uint32_t length = 0;
  uint32_t usage = 0;
  uint32_t format = 6;
  uintptr_t baseAddress = 0;
};

struct D3DVertexDeclaration : D3DResource {
  std::vector<D3DVertexElement> elements;  // without the end element
};

struct D3DPixelShader : D3DResource {
  ShaderContainer container;
};

struct D3DVertexShader : D3DResource {
  ShaderContainer container;
  // What D3DVertexShader_Bind linked it with; drawing uses the device's bound objects.
  const D3DVertexDeclaration* boundDeclaration = nullptr;
  uint32_t boundStride = 0;
  const D3DPixelShader* boundPixelShader = nullptr;
};

struct D3DLockedRect {
  int32_t pitch = 0;
  void* bits = nullptr;
};
struct D3DLockedBox {
  int32_t rowPitch = 0;
  int32_t slicePitch = 0;
  void* bits = nullptr;
};

// Fills a 2D texture header for memory at baseOffset (mip levels at mipOffset); the memory
// is placed later with XGOffsetBaseTextureAddress. A pitch of 0 means tightly packed.
// The size outputs may be null.
void XGSetTextureHeader(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        uint32_t format, uint32_t pool, uint32_t baseOffset, uint32_t mipOffset,
                        uint32_t pitch, D3DTexture* header, uint32_t* baseSize, uint32_t* mipSize);
// Adds the addresses to the header's base and (when it has one) mip address.
void XGOffsetBaseTextureAddress(D3DBaseTexture* header, uintptr_t baseAddress,
                                uintptr_t mipAddress);
void XGSetVertexBufferHeader(uint32_t length, uint32_t usage, uint32_t pool, uint32_t baseOffset,
                             D3DVertexBuffer* header);
// Adds the address to the base of a vertex or index buffer header.
void XGOffsetResourceAddress(D3DResource* resource, const void* address);
// EDRAM a surface takes, in tiles of 80 x 16 samples of 32 bits.
uint32_t XGSurfaceSize(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample);

// Bytes a texture header describes: every level (and face), tightly packed.
size_t TextureDataSize(const D3DBaseTexture& texture);
// Byte offset of a level (of face 0) from the base.
size_t TextureLevelOffset(const D3DBaseTexture& texture, uint32_t level);

}  // namespace loom::gpu
