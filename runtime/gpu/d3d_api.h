// runtime/gpu/d3d_api.h: the console's Direct3D calls as the game makes them, with native
// types. Each forwards to the device (device.h); a null device is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "runtime/gpu/device.h"

namespace loom::gpu {

// What the game asks for when it creates a device. It is handed only to an installed factory,
// which decides what to honour; the recording-only fallback does not read it.
struct D3DPresentParameters {
  uint32_t backBufferWidth = 0;
  uint32_t backBufferHeight = 0;
  uint32_t backBufferFormat = 0;
  uint32_t backBufferCount = 0;
  uint32_t multiSampleType = 0;
  uint32_t swapEffect = 0;
  uint32_t presentationInterval = 0;
  bool enableAutoDepthStencil = false;
  uint32_t autoDepthStencilFormat = 0;
  bool disableAutoBackBuffer = false;
  bool disableAutoFrontBuffer = false;
  uint32_t ringBufferPrimarySize = 0;
  uint32_t ringBufferSecondarySize = 0;
  uint32_t ringBufferSegmentCount = 0;
};

// What Direct3D_CreateDevice makes: installed by the graphics system at start (a GL device
// with the window's present target); without one the call makes a recording-only device.
// It gets the game's presentation parameters (null when the caller gave none).
using DeviceFactory =
    std::function<std::unique_ptr<D3DDevice>(const D3DPresentParameters* parameters)>;
// Call this before Direct3D_CreateDevice; it has no effect on devices that already exist. An empty
// factory brings back the recording-only device.
void SetDeviceFactory(DeviceFactory factory);

// The device is owned by the caller from here on; the game never releases it.
HResult Direct3D_CreateDevice(uint32_t adapter, uint32_t deviceType, void* focusWindow,
                              uint32_t behaviourFlags, D3DPresentParameters* parameters,
                              D3DDevice** device);

// The display as the game is told of it. These defaults, a 16:9 high-definition mode, are what
// XGetVideoMode reports until SetVideoMode is called.
struct XVideoMode {
  uint32_t displayWidth = 1280;
  uint32_t displayHeight = 720;
  bool interlaced = false;
  bool widescreen = true;
  bool highDefinition = true;
  float refreshRate = 60.0f;
};
void XGetVideoMode(XVideoMode* mode);
// Replaces the mode as a whole: a field left alone in a fresh XVideoMode goes back to its default
// rather than keeping the value reported before.
void SetVideoMode(const XVideoMode& mode);  // what the platform reports from now on

// This and the other create calls below return null when the device is null.
D3DSurface* D3DDevice_CreateSurface(D3DDevice* d, uint32_t width, uint32_t height, uint32_t format,
                                    uint32_t multiSample, const D3DSurfaceParameters* parameters);
D3DBaseTexture* D3DDevice_CreateTexture(D3DDevice* d, uint32_t width, uint32_t height,
                                        uint32_t depth, uint32_t levels, uint32_t usage,
                                        uint32_t format, uint32_t pool, uint32_t resourceType);
D3DVertexBuffer* D3DDevice_CreateVertexBuffer(D3DDevice* d, uint32_t length, uint32_t usage,
                                              uint32_t pool);
D3DIndexBuffer* D3DDevice_CreateIndexBuffer(D3DDevice* d, uint32_t length, uint32_t usage,
                                            uint32_t format, uint32_t pool);
D3DVertexDeclaration* D3DDevice_CreateVertexDeclaration(D3DDevice* d,
                                                        const D3DVertexElement* elements);
D3DVertexShader* D3DDevice_CreateVertexShader(D3DDevice* d, const void* code);
D3DPixelShader* D3DDevice_CreatePixelShader(D3DDevice* d, const void* code);
// Takes no device, like the reference, lock and unlock calls below: the one that made the resource
// is used.
void D3DVertexShader_Bind(D3DVertexShader* shader, uint32_t flags,
                          const D3DVertexDeclaration* declaration, const uint32_t* strides,
                          const D3DPixelShader* pixelShader);
uint32_t D3DResource_AddRef(D3DResource* resource);
// A result of 0 can also mean that the resource has no owning device, so it does not by itself
// prove that the last reference went.
uint32_t D3DResource_Release(D3DResource* resource);

// Also works on a header the game placed over its own memory, where it returns the base address
// plus the offset, or null when the base is 0 or the offset is past the length. Size and flags
// have no effect there.
void* D3DVertexBuffer_Lock(D3DVertexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags);
void D3DVertexBuffer_Unlock(D3DVertexBuffer* buffer);
// Needs a buffer that a device made; otherwise the result is null.
void* D3DIndexBuffer_Lock(D3DIndexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags);
void D3DIndexBuffer_Unlock(D3DIndexBuffer* buffer);
// Reports failure through locked, which is reset to an empty D3DLockedRect, as there is no return
// value to test. The rect argument is ignored.
void D3DTexture_LockRect(D3DBaseTexture* texture, uint32_t level, D3DLockedRect* locked,
                         const void* rect, uint32_t flags);
void D3DTexture_UnlockRect(D3DBaseTexture* texture, uint32_t level);
void D3DVolumeTexture_LockBox(D3DVolumeTexture* texture, uint32_t level, D3DLockedBox* locked,
                              const void* box, uint32_t flags);
void D3DVolumeTexture_UnlockBox(D3DVolumeTexture* texture, uint32_t level);

D3DSurface* D3DDevice_GetRenderTarget(D3DDevice* d, uint32_t index);
D3DSurface* D3DDevice_GetDepthStencilSurface(D3DDevice* d);
void D3DDevice_SetRenderTarget(D3DDevice* d, uint32_t index, D3DSurface* surface);
void D3DDevice_SetRenderTargetThunk(D3DDevice* d, uint32_t index, D3DSurface* surface);
void D3DDevice_SetDepthStencilSurface(D3DDevice* d, D3DSurface* surface);
void D3DDevice_UpdateViewportScissor(D3DDevice* d, const ScissorRect* rect);
// The edramOnly argument is accepted and ignored.
void D3DDevice_Clear(D3DDevice* d, uint32_t count, const void* rects, uint32_t flags,
                     uint32_t colour, float depth, uint32_t stencil, uint32_t edramOnly);
void D3DDevice_Resolve(D3DDevice* d, uint32_t flags, const void* sourceRect,
                       D3DBaseTexture* texture, const void* destPoint, uint32_t level,
                       uint32_t slice, const float* clearColour, float clearDepth,
                       uint32_t clearStencil, const void* parameters);

// Declares one setter per entry in the list; the source file expands the same list into the
// bodies, so a state added there gets both. The macro is undefined afterwards because the next
// expansion needs its own definition.
#define LOOM_RS(name, init) void D3DDevice_SetRenderState_##name(D3DDevice* d, uint32_t value);
#include "runtime/gpu/render_states.inc"
#undef LOOM_RS
#define LOOM_SS(name, init) \
  void D3DDevice_SetSamplerState_##name(D3DDevice* d, uint32_t sampler, uint32_t value);
#include "runtime/gpu/sampler_states.inc"
#undef LOOM_SS

void D3DDevice_SetBlendState(D3DDevice* d, uint32_t target, uint32_t word);
// The third argument is the sampler's fetch-constant mask (0x80000000 >> sampler); unused.
void D3DDevice_SetTexture(D3DDevice* d, uint32_t sampler, D3DBaseTexture* texture,
                          uint64_t mask = 0);
// The last argument is the stream's fetch-constant mask; unused.
void D3DDevice_SetStreamSource(D3DDevice* d, uint32_t stream, D3DVertexBuffer* buffer,
                               uint32_t offset, uint32_t stride, uint32_t mask = 0);
void D3DDevice_SetIndices(D3DDevice* d, D3DIndexBuffer* buffer);
void D3DDevice_SetVertexDeclaration(D3DDevice* d, D3DVertexDeclaration* declaration);
void D3DDevice_SetVertexShader(D3DDevice* d, D3DVertexShader* shader);
void D3DDevice_SetPixelShader(D3DDevice* d, D3DPixelShader* shader);
// The count is in registers of four floats, so values must hold count times 4: first 8 with count
// 3 reads 12 floats and sets registers 8 to 10.
void D3DDevice_SetVertexShaderConstantF(D3DDevice* d, uint32_t first, const float* values,
                                        uint32_t count);
void D3DDevice_SetPixelShaderConstantF(D3DDevice* d, uint32_t first, const float* values,
                                       uint32_t count);
void D3DDevice_SetShaderGPRAllocation(D3DDevice* d, uint32_t flags, uint32_t vertexGprs,
                                      uint32_t pixelGprs);

void D3DDevice_DrawVertices(D3DDevice* d, uint32_t type, uint32_t first, uint32_t count);
// baseVertex is added to each index before the vertex is fetched, and it is signed: with a base of
// 100, index 3 reads vertex 103. startIndex counts indices, not bytes.
void D3DDevice_DrawIndexedVertices(D3DDevice* d, uint32_t type, int32_t baseVertex,
                                   uint32_t startIndex, uint32_t count);
// Returns space for count times stride bytes, for example 80 bytes for 4 vertices of 20, to be
// filled before D3DDevice_EndVertices is called.
void* D3DDevice_BeginVertices(D3DDevice* d, uint32_t type, uint32_t count, uint32_t stride);
void D3DDevice_EndVertices(D3DDevice* d);
void D3DDevice_BlockUntilIdle(D3DDevice* d);
void D3DDevice_Swap(D3DDevice* d, D3DBaseTexture* frontBuffer, const void* parameters);
void D3DDevice_PersistDisplay(D3DDevice* d);

}  // namespace loom::gpu
