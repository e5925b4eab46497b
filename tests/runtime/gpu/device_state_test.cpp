// The recording front end: state the game relies on, without a GPU.
#include <gtest/gtest.h>

#include <utility>

#include "runtime/gpu/d3d_api.h"

namespace loom::gpu {
namespace {

// Checks the state that D3DDevice calls record, with a device made from a default DeviceConfig.
// Each test makes its own device, issues calls on it and reads the outcome from device->state()
// or, for logging, from device->log(), so no state passes from one test to another. Call order
// matters in the blend and viewport tests: there the expected value depends on which call came
// last, and each viewport check builds on the bindings left by the one before.
std::unique_ptr<D3DDevice> RecordingDevice() { return CreateDevice(DeviceConfig{}); }

// One sequence of blend calls, replayed in order on a fresh device, and the word that must be in
// effect after the last step.
struct BlendCase {
  const char* name;
  std::vector<std::pair<int, uint32_t>> steps;  // -1: SetBlendState word; else render state
  uint32_t expected;
};

// The last case sets every bit: each half of the word holds a 5-bit factor, a 3-bit operation and
// a 5-bit factor, and the three bits above them (0xE000E000 over both halves) are kept apart in
// the last field so that no bit is lost.
TEST(DeviceState, BlendControlFieldsHaveTheirBits) {
  struct Case {
    uint32_t word;
    BlendControl fields;
  };
  // In 0x0A4B0190 the low half 0x0190 splits into 0x10 (bits 0-4), 4 (bits 5-7) and 1 (bits 8-12),
  // which are the first three fields; the high half 0x0A4B gives 0x0B, 2 and 0x0A for the next
  // three.
  const Case cases[] = {
      {0x00010001u, {}},
      {0x07060706u,
       {kBlendSrcAlpha, kBlendOpAdd, kBlendInvSrcAlpha, kBlendSrcAlpha, kBlendOpAdd,
        kBlendInvSrcAlpha}},
      {0x0A4B0190u,
       {kBlendSrcAlphaSat, kBlendOpRevSubtract, kBlendOne, kBlendInvDestAlpha, kBlendOpMin,
        kBlendDestAlpha}},
      {0xFFFFFFFFu,
       {static_cast<BlendFactor>(31), static_cast<BlendOp>(7), static_cast<BlendFactor>(31),
        static_cast<BlendFactor>(31), static_cast<BlendOp>(7), static_cast<BlendFactor>(31),
        0xE000E000u}},
  };
  // Both directions are checked, since a decoder and an encoder could share a wrong layout or only
  // one of them could drop bits.
  for (const Case& c : cases) {
    EXPECT_EQ(BlendControl::FromWord(c.word), c.fields) << std::hex << c.word;
    EXPECT_EQ(c.fields.Word(), c.word) << std::hex << c.word;
  }
}

// The latest call decides: a whole word replaces what the separate render states built, switching
// blending off gives the opaque word, and switching it on leaves the current word alone. A factor
// set while blending is off does not show in the effective word.
TEST(DeviceState, BlendWordPrecedence) {
  // The states are held as ints because a step's first member also has to carry -1, the mark for a
  // whole-word call.
  const int kEnable = static_cast<int>(RS::kAlphaBlendEnable);
  const int kSrc = static_cast<int>(RS::kSrcBlend);
  const int kDst = static_cast<int>(RS::kDestBlend);
  const int kOp = static_cast<int>(RS::kBlendOp);
  // A legacy field lands in both halves of the word: reverse subtract is 4, so source 1, 4 << 5
  // and destination 1 << 8 add up to 0x0181 twice, 0x01810181. A value too wide is cut to its
  // field: 0xFFFFFFF9 & 7 is 1, and 1 << 5 over the initial 0x00010001 gives 0x00210021.
  const std::vector<BlendCase> cases = {
      {"word after switch off", {{kEnable, 0}, {-1, kBlendWordAdditive}}, kBlendWordAdditive},
      {"switch off after word", {{-1, kBlendWordAlpha}, {kEnable, 0}}, kBlendWordOpaque},
      {"switch on keeps word", {{-1, kBlendWordAlpha}, {kEnable, 1}}, kBlendWordAlpha},
      {"legacy fields after switch on",
       {{-1, kBlendWordOpaque}, {kEnable, 1}, {kSrc, kBlendOne}, {kDst, kBlendOne}},
       kBlendWordAdditive},
      {"legacy fields while switch off",
       {{kEnable, 0}, {kSrc, kBlendOne}, {kDst, kBlendOne}},
       kBlendWordOpaque},
      {"word replaces legacy fields",
       {{kEnable, 1}, {kSrc, kBlendOne}, {kDst, kBlendOne}, {-1, kBlendWordAlpha}},
       kBlendWordAlpha},
      {"reverse subtract",
       {{kEnable, 1}, {kOp, kBlendOpRevSubtract}, {kSrc, kBlendOne}, {kDst, kBlendOne}},
       0x01810181u},
      {"smoke layer word", {{-1, 0x01010706u}}, 0x01010706u},
      {"legacy field keeps the bits between fields",
       {{-1, 0xE000E000u | kBlendWordOpaque}, {kEnable, 1}, {kDst, kBlendOne}},
       0xE000E000u | kBlendWordAdditive},
      {"legacy value wider than its field", {{kEnable, 1}, {kOp, 0xFFFFFFF9u}}, 0x00210021u},
  };
  for (const BlendCase& c : cases) {
    // A new device per case keeps the switch and fields of one sequence from leaking into the
    // next.
    auto device = RecordingDevice();
    for (auto [state, value] : c.steps) {
      if (state < 0) {
        D3DDevice_SetBlendState(device.get(), 0, value);
      } else {
        device->SetRenderState(static_cast<RS>(state), value);
      }
    }
    EXPECT_EQ(EffectiveBlendWord(device->state()), c.expected) << c.name;
  }
}

// Constants belong to the device and not to a shader: they are written before any shader is bound
// and must survive binding, unbinding and binding again.
TEST(DeviceState, ConstantsPersistAcrossShaderChanges) {
  auto device = RecordingDevice();
  const auto vsCode = BuildHostShaderContainer(ShaderStage::kVertex, kProbeScreenVertex);
  const auto psCode = BuildHostShaderContainer(ShaderStage::kPixel, kProbeFlatColourPixel);
  D3DVertexShader* vs = D3DDevice_CreateVertexShader(device.get(), vsCode.data());
  D3DPixelShader* ps = D3DDevice_CreatePixelShader(device.get(), psCode.data());
  ASSERT_NE(vs, nullptr);
  ASSERT_NE(ps, nullptr);
  const float c8[4] = {1, 2, 3, 4};
  const float c9[8] = {5, 6, 7, 8, 9, 10, 11, 12};
  D3DDevice_SetPixelShaderConstantF(device.get(), 8, c8, 1);
  // Two registers of four floats from 254 on fill 254 and 255, the last ones, so this write ends
  // exactly at the limit.
  D3DDevice_SetVertexShaderConstantF(device.get(), 254, c9, 2);
  D3DDevice_SetPixelShader(device.get(), ps);
  D3DDevice_SetVertexShader(device.get(), vs);
  D3DDevice_SetPixelShader(device.get(), nullptr);
  D3DDevice_SetPixelShader(device.get(), ps);
  // These are references, so the checks after the later writes below see the current values.
  const auto& pc = device->state().pixelConstants;
  const auto& vc = device->state().vertexConstants;
  // A register's components start at four times its number; 8 * 4 + 3 is the fourth component of
  // register 8.
  EXPECT_EQ(pc[8 * 4 + 3], 4.0f);
  EXPECT_EQ(vc[254 * 4], 5.0f);
  EXPECT_EQ(vc[255 * 4 + 3], 12.0f);
  // A write past register 255 keeps what fits and drops the rest.
  D3DDevice_SetVertexShaderConstantF(device.get(), 255, c9, 2);
  // The earlier write left 9 here, the fifth float of c9, so 5 shows that the part of the write
  // that fits did take place.
  EXPECT_EQ(vc[255 * 4], 5.0f);
  D3DDevice_SetVertexShaderConstantF(device.get(), 300, c9, 1);
  EXPECT_EQ(vc[255 * 4], 5.0f);
}

TEST(DeviceState, SamplerAndRenderStatesPersistAndAreLogged) {
  auto device = RecordingDevice();
  D3DDevice_SetSamplerState_AddressU(device.get(), 2, kAddressClamp);
  D3DDevice_SetSamplerState_MinFilter(device.get(), 16, kFilterPoint);
  D3DDevice_SetRenderState_ZEnable(device.get(), 0);
  D3DDevice_SetRenderState_FillMode(device.get(), kFillWireframe);
  EXPECT_EQ(device->state().SamplerState(2, SS::kAddressU), kAddressClamp);
  EXPECT_EQ(device->state().SamplerState(16, SS::kMinFilter), kFilterPoint);
  // Sampler 3 was not touched and reads as the default, so a write to sampler 2 stays in its own
  // slot.
  EXPECT_EQ(device->state().SamplerState(3, SS::kAddressU), kAddressWrap);
  EXPECT_EQ(device->state().RenderState(RS::kZEnable), 0u);
  // The log is filtered by kind of call, which leaves the two render states and drops the sampler
  // calls; index 1 is therefore the fill mode.
  const auto log = device->log().Of(CallId::kSetRenderState);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].ToString(), "SetRenderState_FillMode(0x25)");
  // An out-of-range sampler is logged and ignored.
  D3DDevice_SetSamplerState_AddressU(device.get(), 40, kAddressClamp);
  // Two sampler calls above plus the out-of-range one make three: a call is logged even when its
  // sampler index is refused.
  EXPECT_EQ(device->log().Of(CallId::kSetSamplerState).size(), 3u);
}

TEST(DeviceState, RenderTargetBindingResetsViewportAndAddsReferences) {
  auto device = RecordingDevice();
  D3DSurfaceParameters params{0, 0, 0};
  D3DSurface* target = D3DDevice_CreateSurface(device.get(), 320, 180, kFormatARGB8, 0, &params);
  ASSERT_NE(target, nullptr);
  D3DDevice_SetRenderTarget(device.get(), 0, target);
  EXPECT_EQ(device->state().viewport.width, 320u);
  EXPECT_EQ(device->state().viewport.height, 180u);
  D3DSurface* got = D3DDevice_GetRenderTarget(device.get(), 0);
  EXPECT_EQ(got, target);
  // GetRenderTarget gives the caller a reference of its own, which has to be released; the count
  // of 1 that remains keeps the surface alive.
  EXPECT_EQ(D3DResource_Release(got), 1u);
  EXPECT_EQ(D3DDevice_GetDepthStencilSurface(device.get()), nullptr);
  // The UI's scissor is clipped to the viewport.
  const ScissorRect rect{-10, 20, 400, 100};
  D3DDevice_UpdateViewportScissor(device.get(), &rect);
  const ScissorRect s = device->state().scissor;
  // Only the edges outside the 320 x 180 viewport move: -10 becomes 0 and 400 becomes 320, while
  // 20 and 100 stay.
  EXPECT_EQ(s.left, 0);
  EXPECT_EQ(s.top, 20);
  EXPECT_EQ(s.right, 320);
  EXPECT_EQ(s.bottom, 100);
}

// A bound colour target decides the viewport, then a bound depth surface; with neither, the last
// size stays. The steps form one sequence, each starting from the bindings the previous one left.
TEST(DeviceState, ViewportFollowsTheDepthSurfaceWhileNoColourTargetIsBound) {
  auto device = RecordingDevice();
  D3DDevice* d = device.get();
  D3DSurfaceParameters params{0, 0, 0};
  // The three sizes differ so that the viewport alone tells which surface it came from.
  D3DSurface* colour = D3DDevice_CreateSurface(d, 8, 8, kFormatARGB8, 0, &params);
  D3DSurface* sceneDepth = D3DDevice_CreateSurface(d, 16, 4, kFormatD24S8, 0, &params);
  D3DSurface* shadow = D3DDevice_CreateSurface(d, 32, 8, kFormatD24S8, 0, &params);
  ASSERT_NE(shadow, nullptr);
  auto size = [&] { return std::pair(d->state().viewport.width, d->state().viewport.height); };

  D3DDevice_SetRenderTarget(d, 0, colour);
  D3DDevice_SetDepthStencilSurface(d, sceneDepth);
  EXPECT_EQ(size(), std::pair(8u, 8u)) << "a colour target keeps its viewport";
  D3DDevice_SetRenderTarget(d, 0, nullptr);
  EXPECT_EQ(size(), std::pair(16u, 4u)) << "unbinding colour falls back to the depth surface";
  D3DDevice_SetDepthStencilSurface(d, shadow);
  EXPECT_EQ(size(), std::pair(32u, 8u)) << "a depth-only pass draws over its whole surface";
  D3DDevice_SetDepthStencilSurface(d, nullptr);
  EXPECT_EQ(size(), std::pair(32u, 8u)) << "nothing bound: the viewport stays";
  D3DDevice_SetRenderTarget(d, 0, colour);
  // Depth is bound after colour on purpose: the 32 x 8 surface must not override the 8 x 8
  // viewport just restored.
  D3DDevice_SetDepthStencilSurface(d, shadow);
  EXPECT_EQ(size(), std::pair(8u, 8u)) << "restoring the colour target restores its viewport";
}

}  // namespace
}  // namespace loom::gpu
