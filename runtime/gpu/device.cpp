/*
 * Records the game's Direct3D calls, keeps a current copy of the device state and, when there is a
 * back end, queues packets for it in a batch. The state setters record a call before checking its
 * range, so a call that changes nothing still shows in the record; they then store the value and
 * queue it. The batch goes to the back end in Flush, which Swap, BlockUntilIdle, ReadPixels and
 * the destructor use. Without a back end the device still records and keeps state.
 */
#include "runtime/gpu/device.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "runtime/gpu/backing.h"
#include "runtime/gpu/call_tape.h"

namespace loom::gpu {
namespace {

uint64_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

std::atomic<uint64_t> g_nextSerial{1};

// A null pointer gives an empty span whatever the count, so callers can record a payload without
// checking the pointer themselves.
template <typename T>
std::span<const uint8_t> BytesOf(const T* p, size_t count = 1) {
  return p != nullptr ? std::span(reinterpret_cast<const uint8_t*>(p), sizeof(T) * count)
                      : std::span<const uint8_t>{};
}

}  // namespace

D3DDevice::D3DDevice(DeviceConfig config)
    : record_calls_(config.recordCalls),
      backend_(std::move(config.backend)),
      programs_(config.programs ? std::move(config.programs)
                                : std::make_shared<HostProgramLibrary>()),
      resolve_path_(std::move(config.resolvePath)),
      swap_pacer_(std::move(config.swapPacer)),
      swapped_(std::move(config.swapped)) {
  serial_ = g_nextSerial.fetch_add(1);
  record_only_caps_.renderer = "recording only";
}

// The order matters: the flush sends what is still queued, the wait lets the back end finish with
// it, and the backings that packets point to are destroyed only after the back end is gone.
D3DDevice::~D3DDevice() {
  StopTape();
  Flush();
  if (backend_) {
    backend_->WaitIdle();
  }
  backend_.reset();
  // Everything the game never released goes with the device.
  for (auto& [header, entry] : foreign_) {
    (void)header;
    DestroyBacking(entry.backing);
  }
  std::lock_guard lock(registry_mutex_);
  for (Backing* b : all_) {
    DestroyBacking(b);
  }
  all_.clear();
  textures_by_address_.clear();
}

std::unique_ptr<D3DDevice> CreateDevice(DeviceConfig config) {
  return std::make_unique<D3DDevice>(std::move(config));
}

const BackendCaps& D3DDevice::caps() const {
  return backend_ ? backend_->caps() : record_only_caps_;
}

void D3DDevice::PlantFailure(CallId id, uint32_t skip) {
  log_.FailNext(id, skip);
  any_failure_ = true;
}

// Builds one record and gives it to the tape together with the payload, and to the log without it.
// Arguments past the record's capacity are dropped, and argCount counts those kept.
void D3DDevice::RecordCall(CallId id, std::initializer_list<uint64_t> args, uint8_t state,
                           bool failed, std::span<const uint8_t> payload) {
  CallTape* tape = tape_.load(std::memory_order_relaxed);
  CallRecord record;
  record.id = id;
  record.state = state;
  record.failed = failed;
  for (uint64_t a : args) {
    if (record.argCount < record.args.size()) {
      record.args[record.argCount++] = a;
    }
  }
  if (tape != nullptr) {
    tape->Append(record, payload);
  }
  if (record_calls_) {
    log_.Record(record);
  }
}

std::optional<std::filesystem::path> D3DDevice::ResolvePath(std::string_view name) const {
  return resolve_path_ ? resolve_path_(name) : std::filesystem::path(name);
}

// Must run after state_ has been updated. Comparing with the last word sent means that setting a
// blend state to the value it already has queues nothing.
void D3DDevice::EmitBlendIfChanged() {
  const uint32_t word = EffectiveBlendWord(state_);
  if (word != sent_blend_word_) {
    sent_blend_word_ = word;
    EmitValue(Op::kBlendWord, 0, word);
  }
}

D3DSurface* D3DDevice::GetRenderTarget(uint32_t index) {
  D3DSurface* surface = index < state_.renderTargets.size() ? state_.renderTargets[index] : nullptr;
  // The caller gets a reference of its own with the returned surface. An index past the last
  // target reads as null.
  AddRef(surface);
  Record(CallId::kGetRenderTarget, {index, Address(surface)});
  return surface;
}

D3DSurface* D3DDevice::GetDepthStencilSurface() {
  AddRef(state_.depthStencil);
  Record(CallId::kGetDepthStencilSurface, {Address(state_.depthStencil)});
  return state_.depthStencil;
}

void D3DDevice::SetRenderTarget(uint32_t index, D3DSurface* surface) {
  Record(CallId::kSetRenderTarget, {index, Address(surface)});
  if (index >= state_.renderTargets.size()) {
    return;
  }
  state_.renderTargets[index] = surface;
  EmitBinding(Op::kRenderTarget, index, surface != nullptr ? surface->backing : nullptr);
  // Binding target 0 resets the viewport to the whole surface, as the console does; with
  // none, the depth-stencil surface is what the next draws cover.
  if (index == 0) {
    ResetViewportTo(surface != nullptr ? surface : state_.depthStencil);
  }
}

void D3DDevice::SetDepthStencilSurface(D3DSurface* surface) {
  Record(CallId::kSetDepthStencilSurface, {Address(surface)});
  state_.depthStencil = surface;
  EmitBinding(Op::kDepthStencil, 0, surface != nullptr ? surface->backing : nullptr);
  // A depth-only pass (the shadow map) covers its whole surface, whatever viewport the last
  // colour target left; beside a colour target the viewport stays the target's.
  if (state_.renderTargets[0] == nullptr) {
    ResetViewportTo(surface);
  }
}

// Adds no viewport call to the record, only a packet to the batch: the reset follows from a
// binding that has been recorded already. A null surface leaves the last viewport in force.
void D3DDevice::ResetViewportTo(const D3DSurface* surface) {
  if (surface == nullptr) {
    return;
  }
  Viewport vp;
  vp.width = surface->width;
  vp.height = surface->height;
  state_.viewport = vp;
  if (backend_) {
    batch_.Emplace<PViewport>(Op::kViewport)->viewport = vp;
  }
}

void D3DDevice::SetViewport(const Viewport& viewport) {
  Record(CallId::kSetViewport, {viewport.x, viewport.y, viewport.width, viewport.height}, 0, false,
         BytesOf(&viewport));
  state_.viewport = viewport;
  if (backend_) {
    batch_.Emplace<PViewport>(Op::kViewport)->viewport = viewport;
  }
}

// Cuts the rectangle to the viewport current at this moment, so the viewport has to be set first;
// setting another later does not cut it again. With a 1280 x 720 viewport at 0,0, left -10 and
// right 2000 become 0 and 1280.
void D3DDevice::UpdateViewportScissor(const ScissorRect& rect) {
  Record(CallId::kUpdateViewportScissor,
         {static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
          static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom)});
  const Viewport& vp = state_.viewport;
  ScissorRect clipped;
  clipped.left = std::max<int32_t>(rect.left, static_cast<int32_t>(vp.x));
  clipped.top = std::max<int32_t>(rect.top, static_cast<int32_t>(vp.y));
  clipped.right = std::min<int32_t>(rect.right, static_cast<int32_t>(vp.x + vp.width));
  clipped.bottom = std::min<int32_t>(rect.bottom, static_cast<int32_t>(vp.y + vp.height));
  // A rectangle wholly outside the viewport would come out inverted: left 1300 and right 1400
  // against an edge at 1280 give right 1280, which is raised to 1300 here for a width of zero.
  clipped.right = std::max(clipped.right, clipped.left);
  clipped.bottom = std::max(clipped.bottom, clipped.top);
  state_.scissor = clipped;
  if (backend_) {
    batch_.Emplace<PScissor>(Op::kScissor)->rect = clipped;
  }
}

void D3DDevice::SetRenderState(RS state, uint32_t value) {
  Record(CallId::kSetRenderState, {value}, static_cast<uint8_t>(state));
  if (state >= RS::kCount) {
    return;
  }
  state_.renderStates[static_cast<size_t>(state)] = value;
  switch (state) {
    // These three states are edited into the blend word, for colour and alpha alike, and travel as
    // that word instead of as render states. From 0x00010001, SrcBlend 6 gives 0x00060006, and
    // DestBlend 7 then gives 0x07060706.
    case RS::kSrcBlend:
    case RS::kDestBlend:
    case RS::kBlendOp: {
      BlendControl blend = BlendControl::FromWord(state_.blendWord);
      if (state == RS::kSrcBlend) {
        blend.colourSrc = blend.alphaSrc = static_cast<BlendFactor>(value);
      } else if (state == RS::kDestBlend) {
        blend.colourDest = blend.alphaDest = static_cast<BlendFactor>(value);
      } else {
        blend.colourOp = blend.alphaOp = static_cast<BlendOp>(value);
      }
      state_.blendWord = blend.Word();
      break;
    }
    case RS::kAlphaBlendEnable:
      // SetBlendState sets this flag to true, so the later of the two calls decides it. The stored
      // blend word itself stays as it is.
      state_.blendWordGoverns = false;
      break;
    default:
      EmitValue(Op::kRenderState, static_cast<uint32_t>(state), value);
      return;
  }
  EmitBlendIfChanged();
}

void D3DDevice::SetSamplerState(uint32_t sampler, SS state, uint32_t value) {
  Record(CallId::kSetSamplerState, {sampler, value}, static_cast<uint8_t>(state));
  if (sampler >= kSamplerCount || state >= SS::kCount) {
    return;
  }
  state_.samplers[sampler][static_cast<size_t>(state)] = value;
  EmitValue(Op::kSamplerState, sampler, static_cast<uint32_t>(state), value);
}

void D3DDevice::SetBlendState(uint32_t target, uint32_t word) {
  Record(CallId::kSetBlendState, {target, word});
  if (target != 0) {
    return;  // the game blends into render target 0 only
  }
  state_.blendWord = word;
  state_.blendWordGoverns = true;
  EmitBlendIfChanged();
}

void D3DDevice::SetTexture(uint32_t sampler, D3DBaseTexture* texture) {
  Record(CallId::kSetTexture, {sampler, Address(texture)});
  if (sampler >= kSamplerCount) {
    return;
  }
  state_.textures[sampler] = texture;
  if (texture != nullptr) {
    // One bit per sampler. The range check above keeps the shift between 0 and 19; sampler 16, the
    // first of the vertex stage, is 0x10000.
    bound_samplers_ |= 1u << sampler;
  } else {
    bound_samplers_ &= ~(1u << sampler);
  }
  EmitBinding(Op::kTexture, sampler, backend_ ? BackingForTexture(texture) : nullptr);
}

void D3DDevice::SetStreamSource(uint32_t stream, D3DVertexBuffer* buffer, uint32_t offset,
                                uint32_t stride) {
  Record(CallId::kSetStreamSource, {stream, Address(buffer), offset, stride});
  if (stream != 0) {
    return;  // every declaration of the game reads stream 0
  }
  state_.streamSource = buffer;
  state_.streamOffset = offset;
  state_.streamStride = stride;
  EmitBinding(Op::kStream, 0, backend_ ? BackingForVertexBuffer(buffer) : nullptr, offset, stride);
}

void D3DDevice::SetIndices(D3DIndexBuffer* buffer) {
  Record(CallId::kSetIndices, {Address(buffer)});
  state_.indices = buffer;
  EmitBinding(Op::kIndices, 0, backend_ ? BackingForIndexBuffer(buffer) : nullptr);
}

void D3DDevice::SetVertexDeclaration(D3DVertexDeclaration* declaration) {
  Record(CallId::kSetVertexDeclaration, {Address(declaration)});
  state_.declaration = declaration;
  EmitObject(Op::kDeclaration, declaration);
}

void D3DDevice::SetVertexShader(D3DVertexShader* shader) {
  Record(CallId::kSetVertexShader, {Address(shader)});
  state_.vertexShader = shader;
  EmitObject(Op::kVertexShader, shader);
}

void D3DDevice::SetPixelShader(D3DPixelShader* shader) {
  Record(CallId::kSetPixelShader, {Address(shader)});
  state_.pixelShader = shader;
  EmitObject(Op::kPixelShader, shader);
}

namespace {

// Registers past the bank are dropped: a write that runs over the end keeps what fits.
uint32_t ClampConstantCount(uint32_t first, uint32_t count) {
  if (first >= kConstantRegisterCount) {
    return 0;
  }
  // The first register is below 256 here, so the subtraction cannot wrap: 10 registers from 250
  // keep 6.
  return std::min(count, kConstantRegisterCount - first);
}

}  // namespace

// Serves both shader stages: the bank and the pixel flag, 0 for vertex and 1 for pixel, pick where
// the values go. The record carries the count asked for, while its payload holds only the
// registers kept.
void D3DDevice::SetConstants(CallId id, ConstantBank& bank, uint32_t pixel, uint32_t first,
                             const float* values, uint32_t count) {
  const uint32_t kept = ClampConstantCount(first, count);
  Record(id, {first, Address(values), count}, 0, false, BytesOf(values, size_t{kept} * 4));
  if (kept == 0 || values == nullptr) {
    return;
  }
  // A register at a time: a few registers is the usual write, which a general copy of a
  // length known only at run time makes slow.
  float* state = &bank[first * 4];
  for (uint32_t r = 0; r < kept * 4; r += 4) {
    std::memcpy(state + r, values + r, 16);
  }
  if (backend_) {
    // The values sit right behind the packet's own fields, 16 bytes a register, so the batch does
    // not depend on the game's array once the call returns. Two registers take 32 extra bytes.
    auto* p = batch_.Emplace<PConstants>(Op::kConstants, kept * 16u);
    p->pixel = pixel;
    p->first = first;
    p->count = kept;
    auto* packet = reinterpret_cast<float*>(p + 1);
    for (uint32_t r = 0; r < kept * 4; r += 4) {
      std::memcpy(packet + r, values + r, 16);
    }
  }
}

void D3DDevice::SetVertexShaderConstantF(uint32_t first, const float* values, uint32_t count) {
  SetConstants(CallId::kSetVertexShaderConstantF, state_.vertexConstants, 0, first, values, count);
}

void D3DDevice::SetPixelShaderConstantF(uint32_t first, const float* values, uint32_t count) {
  SetConstants(CallId::kSetPixelShaderConstantF, state_.pixelConstants, 1, first, values, count);
}

void D3DDevice::SetShaderGPRAllocation(uint32_t flags, uint32_t vertexGprs, uint32_t pixelGprs) {
  Record(CallId::kSetShaderGPRAllocation, {flags, vertexGprs, pixelGprs});
  state_.vertexGprs = vertexGprs;
  state_.pixelGprs = pixelGprs;
}

void D3DDevice::PersistDisplay() { Record(CallId::kPersistDisplay, {}); }

// Unlike the state setters, this leaves no record and changes no stored state; without a back end
// it does nothing.
void D3DDevice::SetDrawing(bool drawing) {
  if (backend_) {
    batch_.Emplace<PValue>(Op::kDrawing)->a = drawing ? 1 : 0;
  }
}

void D3DDevice::Flush() {
  std::vector<Backing*> destroy;
  {
    // The list is swapped out under the lock and worked through after its release, so neither the
    // destruction nor the submit runs while this function holds the registry.
    std::lock_guard lock(registry_mutex_);
    destroy.swap(pending_destroy_);
  }
  if (!backend_) {
    for (Backing* b : destroy) {
      DestroyBacking(b);
    }
    return;
  }
  // Queued at the end of the batch, behind any packets in it that still use the backing.
  for (Backing* b : destroy) {
    batch_.Emplace<PDestroy>(Op::kDestroy)->backing = b;
  }
  if (!batch_.empty()) {
    backend_->Submit(std::move(batch_));
    // Moving from the batch does not by itself promise an empty one, so it is cleared before the
    // next packet goes in.
    batch_.Clear();
  }
}

void D3DDevice::BlockUntilIdle() {
  Record(CallId::kBlockUntilIdle, {});
  Flush();
  if (backend_) {
    backend_->WaitIdle();
  }
}

void D3DDevice::Swap(D3DBaseTexture* frontBuffer, const void* parameters) {
  Record(CallId::kSwap, {Address(frontBuffer), Address(parameters)});
  ++swap_count_;
  last_swapped_ = frontBuffer;
  if (backend_) {
    auto* p = batch_.Emplace<PSwap>(Op::kSwap);
    p->frame = swap_count_;
    p->texture = BackingForTexture(frontBuffer);
  }
  Flush();
  // After the hand-over, so the render thread draws the frame while this one waits.
  if (swap_pacer_) {
    swap_pacer_->Pace();
  }
  if (swapped_) {
    swapped_();
  }
}

RgbaImage D3DDevice::ReadPixels(D3DResource* resource, uint32_t level) {
  if (!backend_ || resource == nullptr) {
    return {};
  }
  Backing* backing = resource->backing;
  // A texture header the game filled itself carries no backing, so one is looked up for it. Any
  // other resource without a backing gives an empty image.
  if (backing == nullptr &&
      (resource->type == ResourceType::kTexture || resource->type == ResourceType::kCubeTexture ||
       resource->type == ResourceType::kVolumeTexture)) {
    backing = BackingForTexture(static_cast<D3DBaseTexture*>(resource));
  }
  if (backing == nullptr) {
    return {};
  }
  // Draws still waiting in the batch have to reach the back end first, or the pixels read would
  // lack them.
  Flush();
  return backend_->ReadPixels(backing, level);
}

}  // namespace loom::gpu
