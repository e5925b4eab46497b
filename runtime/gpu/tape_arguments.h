// runtime/gpu/tape_arguments.h: what the call tape and its player share: what each recorded
// argument of a call is, and what a Resolve carries through its pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "runtime/gpu/call_log.h"
#include "runtime/gpu/d3d_resources.h"

namespace loom::gpu::tape_args {

// What each argument of a call is, in the order the device records them:
//   '.' a value, '*' a pointer to what the call carries (or hands back),
//   't' texture, 's' surface, 'v' vertex buffer, 'i' index buffer, 'd' declaration,
//   'x' vertex shader, 'y' pixel shader, 'r' any object; upper case: the object the call made.
inline constexpr const char* kArgumentKinds[] = {
    "....S",     // CreateSurface
    "......T",   // CreateTexture
    "..V",       // CreateVertexBuffer
    "...I",      // CreateIndexBuffer
    "*D",        // CreateVertexDeclaration
    "*X",        // CreateVertexShader
    "*Y",        // CreatePixelShader
    "x.d.y",     // VertexShaderBind
    "r",         // AddRef
    "r",         // Release
    "v...*",     // VertexBufferLock
    "v",         // VertexBufferUnlock
    "i...*",     // IndexBufferLock
    "i",         // IndexBufferUnlock
    "t..*",      // TextureLockRect
    "t.",        // TextureUnlockRect
    "t..*",      // VolumeTextureLockBox
    "t.",        // VolumeTextureUnlockBox
    ".s",        // GetRenderTarget
    "s",         // GetDepthStencilSurface
    ".s",        // SetRenderTarget
    "s",         // SetDepthStencilSurface
    "....",      // SetViewport
    "....",      // UpdateViewportScissor
    ".*....",    // Clear
    ".*t*....",  // Resolve
    ".",         // SetRenderState
    "..",        // SetSamplerState
    "..",        // SetBlendState
    ".t",        // SetTexture
    ".v..",      // SetStreamSource
    "i",         // SetIndices
    "d",         // SetVertexDeclaration
    "x",         // SetVertexShader
    "y",         // SetPixelShader
    ".*.",       // SetVertexShaderConstantF
    ".*.",       // SetPixelShaderConstantF
    "...",       // DrawVertices
    "....",      // DrawIndexedVertices
    "...*",      // BeginVertices
    "",          // EndVertices
    "...",       // SetShaderGPRAllocation
    "",          // BlockUntilIdle
    "t*",        // Swap
    "",          // PersistDisplay
    "t.",        // CreateTextureFromFile
    "t.",        // CreateCubeTextureFromFile
    "*.",        // CreateEffect (not a device object)
};
static_assert(std::size(kArgumentKinds) == static_cast<size_t>(CallId::kCount));

inline char KindOf(CallId id, size_t argument) {
  const char* kinds = kArgumentKinds[static_cast<size_t>(id)];
  return argument < std::strlen(kinds) ? kinds[argument] : '.';
}
inline bool IsObjectKind(char kind) { return kind != '.' && kind != '*'; }
inline bool IsMadeKind(char kind) { return kind >= 'A' && kind <= 'Z'; }

inline bool IsDrawCall(CallId id) {
  return id == CallId::kDrawVertices || id == CallId::kDrawIndexedVertices ||
         id == CallId::kBeginVertices;
}
inline bool IsLockCall(CallId id) {
  return id == CallId::kVertexBufferLock || id == CallId::kIndexBufferLock ||
         id == CallId::kTextureLockRect || id == CallId::kVolumeTextureLockBox;
}
inline bool IsUnlockCall(CallId id) {
  return id == CallId::kVertexBufferUnlock || id == CallId::kIndexBufferUnlock ||
         id == CallId::kTextureUnlockRect || id == CallId::kVolumeTextureUnlockBox;
}

inline D3DResource* ObjectAt(uint64_t address) { return reinterpret_cast<D3DResource*>(address); }

// What a Resolve carries through its pointers.
struct CarriedResolve {
  uint32_t has = 0;  // bit 0 colour, bit 1 rectangle, bit 2 point
  float colour[4] = {};
  int32_t rect[4] = {};
  int32_t point[2] = {};
};

}  // namespace loom::gpu::tape_args
