// runtime/gpu/device.h: the console Direct3D device: the recording front end.
//
// The device keeps the whole state the game sets, owns what it creates as CPU memory, logs
// every call and hands the calls to a back end as packets. Threads: resources may be
// created, locked and released on any thread; state, draws and presents come from one
// thread at a time (the game's main thread). The back end runs on its own thread.
//
// When a draw reads CPU memory: a buffer or texture the device made is taken at the first
// draw after each lock (whether or not it was unlocked since), over the range the draw
// reads; memory behind a header the game placed itself is taken at every draw.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/gpu/backend.h"
#include "runtime/gpu/call_log.h"
#include "runtime/gpu/command_stream.h"
#include "runtime/gpu/device_state.h"
#include "runtime/gpu/host_programs.h"
#include "runtime/gpu/path_resolver.h"
#include "runtime/gpu/swap_pacer.h"

namespace loom::gpu {

class CallTape;

struct DeviceConfig {
  // Null: recording only (state and log, nothing executes).
  std::unique_ptr<Backend> backend;
  bool recordCalls = true;
  std::shared_ptr<HostProgramLibrary> programs;  // made when null
  // Turns a file name the game passes to the texture loader into a host path; without one
  // the name is taken as a host path (tests and tools).
  PathResolver resolvePath;
  // Null: swaps return at once (tests, tools, benchmarks).
  std::unique_ptr<SwapPacer> swapPacer;
  // Called at the end of every swap, after the pacing, on the swapping thread (the fixed frame
  // step's advance); empty for none.
  std::function<void()> swapped;
};

class D3DDevice {
 public:
  explicit D3DDevice(DeviceConfig config);
  ~D3DDevice();
  D3DDevice(const D3DDevice&) = delete;
  D3DDevice& operator=(const D3DDevice&) = delete;

  // --- resources (any thread) ---
  D3DSurface* CreateSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                            const D3DSurfaceParameters* parameters);
  D3DBaseTexture* CreateTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                uint32_t usage, uint32_t format, uint32_t pool,
                                uint32_t resourceType);
  D3DVertexBuffer* CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t pool);
  D3DIndexBuffer* CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format,
                                    uint32_t pool);
  D3DVertexDeclaration* CreateVertexDeclaration(const D3DVertexElement* elements);
  D3DVertexShader* CreateVertexShader(const void* code, size_t size);
  D3DPixelShader* CreatePixelShader(const void* code, size_t size);
  void BindVertexShader(D3DVertexShader* shader, uint32_t flags,
                        const D3DVertexDeclaration* declaration, const uint32_t* strides,
                        const D3DPixelShader* pixelShader);
  uint32_t AddRef(D3DResource* resource);
  uint32_t Release(D3DResource* resource);

  void* LockVertexBuffer(D3DVertexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags);
  void UnlockVertexBuffer(D3DVertexBuffer* buffer);
  void* LockIndexBuffer(D3DIndexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags);
  void UnlockIndexBuffer(D3DIndexBuffer* buffer);
  bool LockRect(D3DBaseTexture* texture, uint32_t level, D3DLockedRect* out, uint32_t flags,
                uint32_t face = 0);
  void UnlockRect(D3DBaseTexture* texture, uint32_t level);
  bool LockBox(D3DVolumeTexture* texture, uint32_t level, D3DLockedBox* out, uint32_t flags);
  void UnlockBox(D3DVolumeTexture* texture, uint32_t level);

  // --- state (drawing thread) ---
  D3DSurface* GetRenderTarget(uint32_t index);  // adds a reference
  D3DSurface* GetDepthStencilSurface();         // adds a reference
  void SetRenderTarget(uint32_t index, D3DSurface* surface);
  void SetDepthStencilSurface(D3DSurface* surface);
  void SetViewport(const Viewport& viewport);
  // Scissor rectangle (left, top, right, bottom), clipped to the viewport.
  void UpdateViewportScissor(const ScissorRect& rect);
  void SetRenderState(RS state, uint32_t value);
  void SetSamplerState(uint32_t sampler, SS state, uint32_t value);
  void SetBlendState(uint32_t target, uint32_t word);
  void SetTexture(uint32_t sampler, D3DBaseTexture* texture);
  void SetStreamSource(uint32_t stream, D3DVertexBuffer* buffer, uint32_t offset, uint32_t stride);
  void SetIndices(D3DIndexBuffer* buffer);
  void SetVertexDeclaration(D3DVertexDeclaration* declaration);
  void SetVertexShader(D3DVertexShader* shader);
  void SetPixelShader(D3DPixelShader* shader);
  void SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count);
  void SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count);
  void SetShaderGPRAllocation(uint32_t flags, uint32_t vertexGprs, uint32_t pixelGprs);

  // --- drawing (drawing thread) ---
  void Clear(uint32_t count, const void* rects, uint32_t flags, uint32_t colour, float depth,
             uint32_t stencil);
  // Copies render target 0 or the depth-stencil surface into level/slice of the texture
  // (null copies nothing), then clears what the flags ask (colour may be null: zero).
  void Resolve(uint32_t flags, const void* sourceRect, D3DBaseTexture* texture,
               const void* destPoint, uint32_t level, uint32_t slice, const float* clearColour,
               float clearDepth, uint32_t clearStencil, const void* parameters);
  void DrawVertices(uint32_t type, uint32_t first, uint32_t count);
  void DrawIndexedVertices(uint32_t type, int32_t baseVertex, uint32_t startIndex, uint32_t count);
  // Space for `count` vertices of `stride` bytes, drawn by EndVertices; null when the
  // request is empty or larger than the device's inline space.
  void* BeginVertices(uint32_t type, uint32_t count, uint32_t stride);
  void EndVertices();
  void BlockUntilIdle();
  void Swap(D3DBaseTexture* frontBuffer, const void* parameters);
  void PersistDisplay();
  // For a check that reads few frames: false leaves the clears, resolves and draws recorded from
  // here on out of what the back end executes (uploads, bindings and swaps still go through, and
  // a swap presents a frame marked not drawn), true draws again. The game never calls it.
  void SetDrawing(bool drawing);

  // --- for tests, tools and the loaders ---
  const DeviceState& state() const { return state_; }
  CallLog& log() { return log_; }
  HostProgramLibrary& programs() { return *programs_; }
  const BackendCaps& caps() const;
  bool executes() const { return backend_ != nullptr && backend_->caps().executesDraws; }
  uint64_t swapCount() const { return swap_count_; }
  D3DBaseTexture* lastSwapped() const { return last_swapped_; }
  const SwapPacer* swapPacer() const { return swap_pacer_.get(); }
  std::optional<std::filesystem::path> ResolvePath(std::string_view name) const;
  // Pixels of a texture or surface as drawn (flushes and waits); empty without GL.
  RgbaImage ReadPixels(D3DResource* resource, uint32_t level = 0);
  bool ShouldFail(CallId id) { return any_failure_ && log_.ConsumeFailure(id); }
  void PlantFailure(CallId id, uint32_t skip = 0);
  // Logs the call (when the device keeps a log) and puts it on the tape being captured, with
  // what the call carries through its pointers.
  void Record(CallId id, std::initializer_list<uint64_t> args, uint8_t state = 0,
              bool failed = false, std::span<const uint8_t> payload = {}) {
    // Inline: without a log or a tape, which is how the game runs, a call records nothing.
    if (!record_calls_ && tape_.load(std::memory_order_relaxed) == nullptr) return;
    RecordCall(id, args, state, failed, payload);
  }
  void RecordCall(CallId id, std::initializer_list<uint64_t> args, uint8_t state, bool failed,
                  std::span<const uint8_t> payload);
  bool taping() const { return tape_.load(std::memory_order_relaxed) != nullptr; }
  // Every call from here to StopTape goes on the tape (call_tape.h), log or no log.
  void StartTape(CallTape& tape);
  void StopTape();
  // Tells devices apart over the process's life, even where one is made where another was.
  uint64_t serial() const { return serial_; }
  // Hands what was recorded to the back end.
  void Flush();

 private:
  friend class CallTape;
  friend class TapePlayer;
  // The whole state at once, as a tape began, without a call of the game's: the back end
  // gets every state, binding and constant again.
  void LoadState(const DeviceState& state);
  // Drops a reference the device's own tools hold, without logging a call.
  void ReleaseQuietly(D3DResource* resource);

  Backing* NewBacking(D3DResource* object, ResourceType type, size_t memorySize);
  // An object the device made carries its backing; only a header the game made is looked up.
  Backing* BackingForTexture(D3DBaseTexture* texture) {
    if (texture == nullptr) return nullptr;
    return texture->backing != nullptr ? texture->backing : BackingForForeignTexture(texture);
  }
  Backing* BackingForVertexBuffer(D3DVertexBuffer* buffer) {
    if (buffer == nullptr) return nullptr;
    return buffer->backing != nullptr ? buffer->backing : BackingForForeignVertexBuffer(buffer);
  }
  Backing* BackingForIndexBuffer(D3DIndexBuffer* buffer) {
    if (buffer == nullptr) return nullptr;
    return buffer->backing != nullptr ? buffer->backing : BackingForForeignIndexBuffer(buffer);
  }
  Backing* BackingForForeignTexture(D3DBaseTexture* texture);
  Backing* BackingForForeignVertexBuffer(D3DVertexBuffer* buffer);
  Backing* BackingForForeignIndexBuffer(D3DIndexBuffer* buffer);
  Backing* FindTextureByAddress(uintptr_t address);
  // Every state call makes one of these packets: inline, so a call costs its packet only.
  void EmitValue(Op op, uint32_t a, uint32_t b, uint32_t c = 0) {
    if (!backend_) return;
    auto* p = batch_.Emplace<PValue>(op);
    p->a = a;
    p->b = b;
    p->c = c;
  }
  void EmitBinding(Op op, uint32_t slot, Backing* backing, uint32_t offset = 0,
                   uint32_t stride = 0) {
    if (!backend_) return;
    auto* p = batch_.Emplace<PBinding>(op);
    p->slot = slot;
    p->offset = offset;
    p->stride = stride;
    p->backing = backing;
  }
  void EmitObject(Op op, const D3DResource* object) {
    if (!backend_) return;
    batch_.Emplace<PObject>(op)->object = object;
  }
  void EmitBlendIfChanged();
  void EmitUpload(Backing* backing, size_t offset, size_t size);
  void TakeRange(Backing* backing, size_t begin, size_t end);
  void TakeTexture(Backing* backing);
  // The textures bound on any sampler, taken before a draw reads them.
  void TakeBoundTextures();
  void SetConstants(CallId id, ConstantBank& bank, uint32_t pixel, uint32_t first,
                    const float* values, uint32_t count);
  bool PrepareDraw(bool indexed, int32_t baseVertex, uint32_t first, uint32_t count);
  // The whole surface becomes the viewport; null keeps the viewport as it is.
  void ResetViewportTo(const D3DSurface* surface);
  void ReleaseBacking(Backing* backing);

  DeviceState state_;
  // Bit s set while sampler s has a texture: a draw visits only those.
  uint32_t bound_samplers_ = 0;
  static_assert(kSamplerCount <= 32);
  CallLog log_;
  bool record_calls_;
  std::atomic<CallTape*> tape_{nullptr};
  uint64_t serial_ = 0;
  std::atomic<bool> any_failure_{false};
  std::unique_ptr<Backend> backend_;
  std::shared_ptr<HostProgramLibrary> programs_;
  PathResolver resolve_path_;
  std::unique_ptr<SwapPacer> swap_pacer_;
  std::function<void()> swapped_;
  BackendCaps record_only_caps_;

  CommandBatch batch_;
  uint32_t sent_blend_word_ = kBlendWordOpaque;
  PDrawInline* inline_draw_ = nullptr;
  std::vector<uint8_t> inline_scratch_;
  bool inline_open_ = false;
  void* inline_space_ = nullptr;  // the open BeginVertices space and its size
  size_t inline_bytes_ = 0;
  uint64_t swap_count_ = 0;
  D3DBaseTexture* last_swapped_ = nullptr;

  // Registry of device textures by memory range, and of headers the game made.
  std::mutex registry_mutex_;
  std::map<uintptr_t, Backing*> textures_by_address_;
  std::vector<Backing*> all_;  // every live backing, for the device's own end
  std::vector<Backing*> pending_destroy_;
  struct ForeignEntry {
    Backing* backing = nullptr;
    D3DBaseTexture textureFields;
    D3DVertexBuffer vertexFields;
    D3DIndexBuffer indexFields;
  };
  std::unordered_map<const void*, ForeignEntry> foreign_;  // drawing thread only
};

// Options for a device that draws headlessly, and the factory the console call uses.
std::unique_ptr<D3DDevice> CreateDevice(DeviceConfig config);

}  // namespace loom::gpu
