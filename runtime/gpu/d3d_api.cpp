/*
 * Turns the game's free-function Direct3D calls into method calls on a D3DDevice. Calls that name
 * a device forward to it unless it is null; calls that name only a resource first find the device
 * through the resource's backing. With no device to reach, a call has no effect beyond returning
 * null, 0 or an empty lock, apart from a vertex buffer lock on memory the game placed itself. The
 * device factory and the video mode are process-wide and share one mutex, and a factory has to be
 * installed before the create call that should use it.
 */
#include "runtime/gpu/d3d_api.h"

#include <mutex>

#include "runtime/gpu/backing.h"

namespace loom::gpu {
namespace {

// Guards both globals below. It is not recursive, so code that holds it must not call back into
// the functions here that take it.
std::mutex g_platformMutex;
DeviceFactory g_deviceFactory;
XVideoMode g_videoMode;

// Calls on an object reach the device that made it.
D3DDevice* OwnerOf(const D3DResource* resource) {
  // A header the game placed over its own memory has no backing and therefore no owner, so null
  // covers that case as well as a null resource.
  return resource != nullptr && resource->backing != nullptr ? resource->backing->device : nullptr;
}

}  // namespace

void SetDeviceFactory(DeviceFactory factory) {
  std::lock_guard lock(g_platformMutex);
  // An empty function is accepted and brings back the built-in recording-only device.
  g_deviceFactory = std::move(factory);
}

HResult Direct3D_CreateDevice(uint32_t /*adapter*/, uint32_t /*deviceType*/, void* /*focusWindow*/,
                              uint32_t /*behaviourFlags*/, D3DPresentParameters* parameters,
                              D3DDevice** device) {
  // Without a place for the result the new device would have no owner, so the call is refused
  // before anything is made.
  if (device == nullptr) {
    return kInvalidCall;
  }
  // The factory is copied under the lock and run after it is released. A factory that asks for the
  // video mode takes the same mutex and would deadlock if it were still held here.
  DeviceFactory factory;
  {
    std::lock_guard lock(g_platformMutex);
    factory = g_deviceFactory;
  }
  // The presentation parameters reach only an installed factory; the fallback device is made from
  // a default DeviceConfig.
  std::unique_ptr<D3DDevice> made = factory ? factory(parameters) : CreateDevice(DeviceConfig{});
  *device = made.release();
  // A factory may return null: *device is then null as well and the caller gets kFail.
  return *device != nullptr ? kOk : kFail;
}

// Copies the whole struct under the lock, so a reader never sees the width of one mode with the
// height of another.
void XGetVideoMode(XVideoMode* mode) {
  if (mode != nullptr) {
    std::lock_guard lock(g_platformMutex);
    *mode = g_videoMode;
  }
}

void SetVideoMode(const XVideoMode& mode) {
  std::lock_guard lock(g_platformMutex);
  g_videoMode = mode;
}

D3DSurface* D3DDevice_CreateSurface(D3DDevice* d, uint32_t width, uint32_t height, uint32_t format,
                                    uint32_t multiSample, const D3DSurfaceParameters* parameters) {
  return d != nullptr ? d->CreateSurface(width, height, format, multiSample, parameters) : nullptr;
}
D3DBaseTexture* D3DDevice_CreateTexture(D3DDevice* d, uint32_t width, uint32_t height,
                                        uint32_t depth, uint32_t levels, uint32_t usage,
                                        uint32_t format, uint32_t pool, uint32_t resourceType) {
  return d != nullptr
             ? d->CreateTexture(width, height, depth, levels, usage, format, pool, resourceType)
             : nullptr;
}
D3DVertexBuffer* D3DDevice_CreateVertexBuffer(D3DDevice* d, uint32_t length, uint32_t usage,
                                              uint32_t pool) {
  return d != nullptr ? d->CreateVertexBuffer(length, usage, pool) : nullptr;
}
D3DIndexBuffer* D3DDevice_CreateIndexBuffer(D3DDevice* d, uint32_t length, uint32_t usage,
                                            uint32_t format, uint32_t pool) {
  return d != nullptr ? d->CreateIndexBuffer(length, usage, format, pool) : nullptr;
}
D3DVertexDeclaration* D3DDevice_CreateVertexDeclaration(D3DDevice* d,
                                                        const D3DVertexElement* elements) {
  return d != nullptr ? d->CreateVertexDeclaration(elements) : nullptr;
}
// The device's second argument has no counterpart in this call and is passed as 0; the pixel
// shader call does the same.
D3DVertexShader* D3DDevice_CreateVertexShader(D3DDevice* d, const void* code) {
  return d != nullptr ? d->CreateVertexShader(code, 0) : nullptr;
}
D3DPixelShader* D3DDevice_CreatePixelShader(D3DDevice* d, const void* code) {
  return d != nullptr ? d->CreatePixelShader(code, 0) : nullptr;
}
// The device comes from the shader's backing. The declaration, strides and pixel shader go on as
// given, and a shader without an owner makes the whole call a no-op.
void D3DVertexShader_Bind(D3DVertexShader* shader, uint32_t flags,
                          const D3DVertexDeclaration* declaration, const uint32_t* strides,
                          const D3DPixelShader* pixelShader) {
  if (D3DDevice* d = OwnerOf(shader)) {
    d->BindVertexShader(shader, flags, declaration, strides, pixelShader);
  }
}
uint32_t D3DResource_AddRef(D3DResource* resource) {
  D3DDevice* d = OwnerOf(resource);
  return d != nullptr ? d->AddRef(resource) : 0;
}
uint32_t D3DResource_Release(D3DResource* resource) {
  // The owner is looked up before the release, since the resource may be gone once its last
  // reference is dropped.
  D3DDevice* d = OwnerOf(resource);
  return d != nullptr ? d->Release(resource) : 0;
}

// A buffer that a device made goes to that device, which handles the range and flags; a header
// over placed memory is answered directly from its base address. For a length of 256, offset 64
// gives the base plus 64, offset 256 the end of the memory and offset 300 null.
void* D3DVertexBuffer_Lock(D3DVertexBuffer* buffer, uint32_t offset, uint32_t size,
                           uint32_t flags) {
  if (D3DDevice* d = OwnerOf(buffer)) {
    return d->LockVertexBuffer(buffer, offset, size, flags);
  }
  // A header over memory the game placed: the memory itself.
  return buffer != nullptr && buffer->baseAddress != 0 && offset <= buffer->length
             ? reinterpret_cast<uint8_t*>(buffer->baseAddress) + offset
             : nullptr;
}
// Locking a header over placed memory recorded nothing, so with no owner there is nothing to undo.
void D3DVertexBuffer_Unlock(D3DVertexBuffer* buffer) {
  if (D3DDevice* d = OwnerOf(buffer)) {
    d->UnlockVertexBuffer(buffer);
  }
}
void* D3DIndexBuffer_Lock(D3DIndexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags) {
  D3DDevice* d = OwnerOf(buffer);
  return d != nullptr ? d->LockIndexBuffer(buffer, offset, size, flags) : nullptr;
}
void D3DIndexBuffer_Unlock(D3DIndexBuffer* buffer) {
  if (D3DDevice* d = OwnerOf(buffer)) {
    d->UnlockIndexBuffer(buffer);
  }
}
// The rectangle is dropped: the device is told only the level, whatever part of it the caller
// named.
void D3DTexture_LockRect(D3DBaseTexture* texture, uint32_t level, D3DLockedRect* locked,
                         const void* /*rect*/, uint32_t flags) {
  D3DDevice* d = OwnerOf(texture);
  // The null test must come first, as the device is called only if it passes. Either failure
  // resets the output, so the caller does not go on with a pointer left from an earlier lock.
  if (d == nullptr || !d->LockRect(texture, level, locked, flags)) {
    if (locked != nullptr) {
      *locked = D3DLockedRect{};
    }
  }
}
void D3DTexture_UnlockRect(D3DBaseTexture* texture, uint32_t level) {
  if (D3DDevice* d = OwnerOf(texture)) {
    d->UnlockRect(texture, level);
  }
}
void D3DVolumeTexture_LockBox(D3DVolumeTexture* texture, uint32_t level, D3DLockedBox* locked,
                              const void* /*box*/, uint32_t flags) {
  D3DDevice* d = OwnerOf(texture);
  if (d == nullptr || !d->LockBox(texture, level, locked, flags)) {
    if (locked != nullptr) {
      *locked = D3DLockedBox{};
    }
  }
}
void D3DVolumeTexture_UnlockBox(D3DVolumeTexture* texture, uint32_t level) {
  if (D3DDevice* d = OwnerOf(texture)) {
    d->UnlockBox(texture, level);
  }
}

D3DSurface* D3DDevice_GetRenderTarget(D3DDevice* d, uint32_t index) {
  return d != nullptr ? d->GetRenderTarget(index) : nullptr;
}
D3DSurface* D3DDevice_GetDepthStencilSurface(D3DDevice* d) {
  return d != nullptr ? d->GetDepthStencilSurface() : nullptr;
}
void D3DDevice_SetRenderTarget(D3DDevice* d, uint32_t index, D3DSurface* surface) {
  if (d != nullptr) {
    d->SetRenderTarget(index, surface);
  }
}
// Goes through the plain call rather than to the device, so both entry points share one null
// check.
void D3DDevice_SetRenderTargetThunk(D3DDevice* d, uint32_t index, D3DSurface* surface) {
  D3DDevice_SetRenderTarget(d, index, surface);
}
void D3DDevice_SetDepthStencilSurface(D3DDevice* d, D3DSurface* surface) {
  if (d != nullptr) {
    d->SetDepthStencilSurface(surface);
  }
}
// The device method takes a reference, so a null rectangle has to be stopped here along with a
// null device.
void D3DDevice_UpdateViewportScissor(D3DDevice* d, const ScissorRect* rect) {
  if (d != nullptr && rect != nullptr) {
    d->UpdateViewportScissor(*rect);
  }
}
void D3DDevice_Clear(D3DDevice* d, uint32_t count, const void* rects, uint32_t flags,
                     uint32_t colour, float depth, uint32_t stencil, uint32_t /*edramOnly*/) {
  if (d != nullptr) {
    d->Clear(count, rects, flags, colour, depth, stencil);
  }
}
void D3DDevice_Resolve(D3DDevice* d, uint32_t flags, const void* sourceRect,
                       D3DBaseTexture* texture, const void* destPoint, uint32_t level,
                       uint32_t slice, const float* clearColour, float clearDepth,
                       uint32_t clearStencil, const void* parameters) {
  if (d != nullptr) {
    d->Resolve(flags, sourceRect, texture, destPoint, level, slice, clearColour, clearDepth,
               clearStencil, parameters);
  }
}

// Each entry in the list becomes one setter. An entry named Foo would give
// D3DDevice_SetRenderState_Foo, which calls SetRenderState with RS::kFoo, so each name needs a
// matching RS enumerator. The init value is not used in this expansion.
#define LOOM_RS(name, init)                                            \
  void D3DDevice_SetRenderState_##name(D3DDevice* d, uint32_t value) { \
    if (d != nullptr) {                                                \
      d->SetRenderState(RS::k##name, value);                           \
    }                                                                  \
  }
#include "runtime/gpu/render_states.inc"
#undef LOOM_RS
// Works as the render state setters do, with a sampler index added; each name needs an SS
// enumerator of the same form.
#define LOOM_SS(name, init)                                                               \
  void D3DDevice_SetSamplerState_##name(D3DDevice* d, uint32_t sampler, uint32_t value) { \
    if (d != nullptr) {                                                                   \
      d->SetSamplerState(sampler, SS::k##name, value);                                    \
    }                                                                                     \
  }
#include "runtime/gpu/sampler_states.inc"
#undef LOOM_SS

void D3DDevice_SetBlendState(D3DDevice* d, uint32_t target, uint32_t word) {
  if (d != nullptr) {
    d->SetBlendState(target, word);
  }
}
void D3DDevice_SetTexture(D3DDevice* d, uint32_t sampler, D3DBaseTexture* texture,
                          uint64_t /*mask*/) {
  if (d != nullptr) {
    d->SetTexture(sampler, texture);
  }
}
void D3DDevice_SetStreamSource(D3DDevice* d, uint32_t stream, D3DVertexBuffer* buffer,
                               uint32_t offset, uint32_t stride, uint32_t /*mask*/) {
  if (d != nullptr) {
    d->SetStreamSource(stream, buffer, offset, stride);
  }
}
void D3DDevice_SetIndices(D3DDevice* d, D3DIndexBuffer* buffer) {
  if (d != nullptr) {
    d->SetIndices(buffer);
  }
}
void D3DDevice_SetVertexDeclaration(D3DDevice* d, D3DVertexDeclaration* declaration) {
  if (d != nullptr) {
    d->SetVertexDeclaration(declaration);
  }
}
void D3DDevice_SetVertexShader(D3DDevice* d, D3DVertexShader* shader) {
  if (d != nullptr) {
    d->SetVertexShader(shader);
  }
}
void D3DDevice_SetPixelShader(D3DDevice* d, D3DPixelShader* shader) {
  if (d != nullptr) {
    d->SetPixelShader(shader);
  }
}
void D3DDevice_SetVertexShaderConstantF(D3DDevice* d, uint32_t first, const float* values,
                                        uint32_t count) {
  if (d != nullptr) {
    d->SetVertexShaderConstantF(first, values, count);
  }
}
void D3DDevice_SetPixelShaderConstantF(D3DDevice* d, uint32_t first, const float* values,
                                       uint32_t count) {
  if (d != nullptr) {
    d->SetPixelShaderConstantF(first, values, count);
  }
}
void D3DDevice_SetShaderGPRAllocation(D3DDevice* d, uint32_t flags, uint32_t vertexGprs,
                                      uint32_t pixelGprs) {
  if (d != nullptr) {
    d->SetShaderGPRAllocation(flags, vertexGprs, pixelGprs);
  }
}
void D3DDevice_DrawVertices(D3DDevice* d, uint32_t type, uint32_t first, uint32_t count) {
  if (d != nullptr) {
    d->DrawVertices(type, first, count);
  }
}
void D3DDevice_DrawIndexedVertices(D3DDevice* d, uint32_t type, int32_t baseVertex,
                                   uint32_t startIndex, uint32_t count) {
  if (d != nullptr) {
    d->DrawIndexedVertices(type, baseVertex, startIndex, count);
  }
}
// A null device gives null, so the caller has to test the result before writing vertices to it.
void* D3DDevice_BeginVertices(D3DDevice* d, uint32_t type, uint32_t count, uint32_t stride) {
  return d != nullptr ? d->BeginVertices(type, count, stride) : nullptr;
}
void D3DDevice_EndVertices(D3DDevice* d) {
  if (d != nullptr) {
    d->EndVertices();
  }
}
void D3DDevice_BlockUntilIdle(D3DDevice* d) {
  if (d != nullptr) {
    d->BlockUntilIdle();
  }
}
void D3DDevice_Swap(D3DDevice* d, D3DBaseTexture* frontBuffer, const void* parameters) {
  if (d != nullptr) {
    d->Swap(frontBuffer, parameters);
  }
}
void D3DDevice_PersistDisplay(D3DDevice* d) {
  if (d != nullptr) {
    d->PersistDisplay();
  }
}

}  // namespace loom::gpu
