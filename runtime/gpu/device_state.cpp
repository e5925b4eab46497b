/*
 * Gives a new device state its defaults and supplies the printable state names, all expanded from
 * two .inc lists. The header builds the RS and SS enums from the same lists, so an enum value is
 * also the index of its default and its name.
 */
#include "runtime/gpu/device_state.h"

namespace loom::gpu {
namespace {

constexpr std::array<uint32_t, kRenderStateCount> kRenderStateDefaults = {
#define LOOM_RS(name, init) init,
#include "runtime/gpu/render_states.inc"
#undef LOOM_RS
};
constexpr SamplerStates kSamplerStateDefaults = {
#define LOOM_SS(name, init) init,
#include "runtime/gpu/sampler_states.inc"
#undef LOOM_SS
};
constexpr const char* kRenderStateNames[] = {
#define LOOM_RS(name, init) #name,
#include "runtime/gpu/render_states.inc"
#undef LOOM_RS
};
constexpr const char* kSamplerStateNames[] = {
#define LOOM_SS(name, init) #name,
#include "runtime/gpu/sampler_states.inc"
#undef LOOM_SS
};

}  // namespace

DeviceState::DeviceState() {
  renderStates = kRenderStateDefaults;
  samplers.fill(kSamplerStateDefaults);
}

// The value indexes the table unchecked, so kCount must not be passed.
const char* RenderStateName(RS state) { return kRenderStateNames[static_cast<size_t>(state)]; }
const char* SamplerStateName(SS state) { return kSamplerStateNames[static_cast<size_t>(state)]; }

uint32_t EffectiveBlendWord(const DeviceState& state) {
  if (state.blendWordGoverns || state.RenderState(RS::kAlphaBlendEnable) != 0) {
    return state.blendWord;
  }
  return kBlendWordOpaque;
}

}  // namespace loom::gpu
