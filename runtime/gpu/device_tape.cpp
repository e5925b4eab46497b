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

void D3DDevice::LoadState(const DeviceState& state) {
  state_ = state;
  if (!backend_) {
    return;
  }
  for (size_t i = 0; i < kRenderStateCount; ++i) {
    const auto rs = static_cast<RS>(i);
    // The blend states reach the back end as the blend word.
    if (rs != RS::kSrcBlend && rs != RS::kDestBlend && rs != RS::kBlendOp &&
        rs != RS::kAlphaBlendEnable) {
      EmitValue(Op::kRenderState, static_cast<uint32_t>(i), state_.renderStates[i]);
    }
  }
  sent_blend_word_ = EffectiveBlendWord(state_);
  EmitValue(Op::kBlendWord, 0, sent_blend_word_);
  for (uint32_t s = 0; s < kSamplerCount; ++s) {
    for (size_t i = 0; i < kSamplerStateCount; ++i) {
      EmitValue(Op::kSamplerState, s, static_cast<uint32_t>(i), state_.samplers[s][i]);
    }
    EmitBinding(Op::kTexture, s, BackingForTexture(state_.textures[s]));
  }
  for (uint32_t i = 0; i < state_.renderTargets.size(); ++i) {
    const D3DSurface* target = state_.renderTargets[i];
    EmitBinding(Op::kRenderTarget, i, target != nullptr ? target->backing : nullptr);
  }
  EmitBinding(Op::kDepthStencil, 0,
              state_.depthStencil != nullptr ? state_.depthStencil->backing : nullptr);
  batch_.Emplace<PViewport>(Op::kViewport)->viewport = state_.viewport;
  batch_.Emplace<PScissor>(Op::kScissor)->rect = state_.scissor;
  EmitObject(Op::kDeclaration, state_.declaration);
  EmitObject(Op::kVertexShader, state_.vertexShader);
  EmitObject(Op::kPixelShader, state_.pixelShader);
  EmitBinding(Op::kStream, 0, BackingForVertexBuffer(state_.streamSource), state_.streamOffset,
              state_.streamStride);
  EmitBinding(Op::kIndices, 0, BackingForIndexBuffer(state_.indices));
  for (uint32_t pixel = 0; pixel < 2; ++pixel) {
    const ConstantBank& bank = pixel != 0 ? state_.pixelConstants : state_.vertexConstants;
    auto* p = batch_.Emplace<PConstants>(Op::kConstants, sizeof(bank));
    p->pixel = pixel;
    p->first = 0;
    p->count = kConstantRegisterCount;
    std::memcpy(p + 1, bank.data(), sizeof(bank));
  }
}

}  // namespace loom::gpu
