// The device's side of the call tape: capture on and off, and the state a replay starts from.

#include <cstring>

#include "runtime/gpu/backing.h"
#include "runtime/gpu/call_tape.h"
#include "runtime/gpu/device.h"

namespace loom::gpu {

void D3DDevice::StartTape(CallTape& tape) {
  StopTape();
  tape.Begin(*this);
  tape_.store(&tape);
}

void D3DDevice::StopTape() {
  if (CallTape* tape = tape_.exchange(nullptr)) {
    tape->End();
  }
}

void D3DDevice::ReleaseQuietly(D3DResource* resource) {
  if (resource == nullptr || resource->backing == nullptr) {
    return;
  }
  if (resource->backing->refs.fetch_sub(1) == 1) {
    ReleaseBacking(resource->backing);
  }
}

// The back end already holds the device's current state (every change is sent as it is made),
// so only what differs from it is sent: a replay that starts where its frame started costs
// next to nothing here.
void D3DDevice::LoadState(const DeviceState& to) {
  bound_samplers_ = 0;
  for (uint32_t s = 0; s < kSamplerCount; ++s) {
    if (to.textures[s] != nullptr) bound_samplers_ |= 1u << s;
  }
  if (!backend_) {
    state_ = to;
    return;
  }
  const DeviceState& from = state_;  // assigned once everything is compared
  for (size_t i = 0; i < kRenderStateCount; ++i) {
    const auto rs = static_cast<RS>(i);
    // The blend states reach the back end as the blend word.
    if (rs != RS::kSrcBlend && rs != RS::kDestBlend && rs != RS::kBlendOp &&
        rs != RS::kAlphaBlendEnable && to.renderStates[i] != from.renderStates[i]) {
      EmitValue(Op::kRenderState, static_cast<uint32_t>(i), to.renderStates[i]);
    }
  }
  for (uint32_t s = 0; s < kSamplerCount; ++s) {
    for (size_t i = 0; i < kSamplerStateCount; ++i) {
      if (to.samplers[s][i] != from.samplers[s][i]) {
        EmitValue(Op::kSamplerState, s, static_cast<uint32_t>(i), to.samplers[s][i]);
      }
    }
    if (to.textures[s] != from.textures[s]) {
      EmitBinding(Op::kTexture, s, BackingForTexture(to.textures[s]));
    }
  }
  for (uint32_t i = 0; i < to.renderTargets.size(); ++i) {
    if (to.renderTargets[i] != from.renderTargets[i]) {
      const D3DSurface* target = to.renderTargets[i];
      EmitBinding(Op::kRenderTarget, i, target != nullptr ? target->backing : nullptr);
    }
  }
  if (to.depthStencil != from.depthStencil) {
    EmitBinding(Op::kDepthStencil, 0,
                to.depthStencil != nullptr ? to.depthStencil->backing : nullptr);
  }
  // Cheap and order-sensitive after target bindings: always sent.
  batch_.Emplace<PViewport>(Op::kViewport)->viewport = to.viewport;
  batch_.Emplace<PScissor>(Op::kScissor)->rect = to.scissor;
  if (to.declaration != from.declaration) EmitObject(Op::kDeclaration, to.declaration);
  if (to.vertexShader != from.vertexShader) EmitObject(Op::kVertexShader, to.vertexShader);
  if (to.pixelShader != from.pixelShader) EmitObject(Op::kPixelShader, to.pixelShader);
  if (to.streamSource != from.streamSource || to.streamOffset != from.streamOffset ||
      to.streamStride != from.streamStride) {
    EmitBinding(Op::kStream, 0, BackingForVertexBuffer(to.streamSource), to.streamOffset,
                to.streamStride);
  }
  if (to.indices != from.indices) {
    EmitBinding(Op::kIndices, 0, BackingForIndexBuffer(to.indices));
  }
  // Constants in runs of registers that differ.
  for (uint32_t pixel = 0; pixel < 2; ++pixel) {
    const ConstantBank& want = pixel != 0 ? to.pixelConstants : to.vertexConstants;
    const ConstantBank& have = pixel != 0 ? from.pixelConstants : from.vertexConstants;
    if (std::memcmp(want.data(), have.data(), sizeof(want)) == 0) {
      continue;
    }
    auto same = [&](uint32_t r) { return std::memcmp(&want[r * 4], &have[r * 4], 16) == 0; };
    for (uint32_t r = 0; r < kConstantRegisterCount;) {
      if (same(r)) {
        ++r;
        continue;
      }
      uint32_t end = r + 1;
      while (end < kConstantRegisterCount && !same(end)) ++end;
      auto* p = batch_.Emplace<PConstants>(Op::kConstants, (end - r) * 16u);
      p->pixel = pixel;
      p->first = r;
      p->count = end - r;
      std::memcpy(p + 1, &want[r * 4], (end - r) * 16u);
      r = end;
    }
  }
  state_ = to;
  EmitBlendIfChanged();
}

}  // namespace loom::gpu
