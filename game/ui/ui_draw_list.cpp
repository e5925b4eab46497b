/*
 * Collects a frame's UI quads in a fixed array and replays them to the GPU in the order they were
 * queued. A frame starts with BeginFrame, callers queue through Add or Reserve, and Draw walks the
 * array, resolving texture numbers through the shared texture set. Some entries draw nothing and
 * switch the scissor rectangle for the entries after them, so order matters beyond overlap. Draw
 * remembers the last texture, blend, shader and colours and skips repeats, so its starting values
 * must agree with the state set up before the loop.
 */
#include "game/ui/ui_draw_list.h"

#include <cmath>
#include <cstring>

#include "game/foundation/float_convert.h"
#include "game/module_data.h"
#include "game/online/song_catalogue.h"
#include "game/render/render_state.h"
#include "runtime/gpu/d3d_constants.h"
#include "runtime/gpu/device.h"

namespace game {
namespace {

using loom::gpu::RS;
using loom::gpu::SS;

// Blend states of modes 0 to 2: source, destination, operation.
struct BlendStates {
  uint32_t source;
  uint32_t destination;
  uint32_t operation;
};
// Mode 0 mixes by the quad's alpha, mode 1 adds, and mode 2 subtracts the quad from what is behind
// it: a quad value of 50 over 200 gives 250 in mode 1 and 150 in mode 2.
constexpr BlendStates kBlendTable[3] = {
    {loom::gpu::kBlendSrcAlpha, loom::gpu::kBlendInvSrcAlpha, loom::gpu::kBlendOpAdd},
    {loom::gpu::kBlendOne, loom::gpu::kBlendOne, loom::gpu::kBlendOpAdd},
    {loom::gpu::kBlendOne, loom::gpu::kBlendOne, loom::gpu::kBlendOpRevSubtract},
};

// The picture of song group n of the catalogue; null past the last group.
loom::gpu::D3DTexture* SongGroupPicture(int32_t n) {
  const SongGroup* group = Catalogue().GetGroup(n);
  return group != nullptr ? group->picture : nullptr;
}

int32_t ScissorCoordinate(float value) { return FloatToInt32Saturated(value); }

}  // namespace

UITextureSet& UITextures() {
  static UITextureSet set;
  return set;
}

loom::gpu::D3DTexture* ResolveUITexture(const UITextureSet& set, int32_t index) {
  if (index >= 0 && static_cast<uint32_t>(index) < kUITextureCount) {
    return set.textures[static_cast<size_t>(index)];
  }
  // The lowest number has no positive counterpart and names no group.
  if (index < 0 && index != INT32_MIN) return SongGroupPicture(-index);
  return nullptr;
}

UIDrawList::UIDrawList() : quads(std::make_unique<UIQuad[]>(kUIDrawListQuads)) {}

void UIDrawList::BeginFrame() {
  count = 0;
  dropped = 0;
}

void UIDrawList::Add(const UIQuad& quad) {
  UIQuad* slot = Reserve();
  if (slot != nullptr) slot->CopyFrom(quad);
}

// The slot counts as queued at once and can still hold a quad from an earlier frame, because
// BeginFrame resets the counters and not the array. A caller must therefore fill all of it.
UIQuad* UIDrawList::Reserve() {
  if (quads == nullptr) return nullptr;
  if (count >= kUIDrawListQuads) {
    ++dropped;
    return nullptr;
  }
  return &quads[count++];
}

// Splits the colour from the top byte down: 0x0A141EFF gives 10, 20, 30 and 255, each times the
// byte scale.
void UIDrawList::SetColourConstant(uint32_t reg, uint32_t colour) {
  const float s = md::Data().kColourByteScale;
  const float value[4] = {
      static_cast<float>(colour >> 24) * s, static_cast<float>((colour >> 16) & 0xFF) * s,
      static_cast<float>((colour >> 8) & 0xFF) * s, static_cast<float>(colour & 0xFF) * s};
  device->SetPixelShaderConstantF(reg, value, 1);
}

void UIDrawList::Draw() {
  if (device == nullptr) return;
  const md::ModuleData& data = md::Data();
  loom::gpu::D3DDevice& d = *device;
  d.SetVertexDeclaration(declaration);
  // With depth test and depth writes off, a later quad lands over an earlier one whatever its z.
  d.SetRenderState(RS::kZEnable, 0);
  d.SetRenderState(RS::kZWriteEnable, 0);
  d.SetRenderState(RS::kAlphaBlendEnable, 1);
  d.SetRenderState(RS::kCullMode, loom::gpu::kCullNone);
  d.SetRenderState(RS::kBlendOp, loom::gpu::kBlendOpAdd);
  d.SetRenderState(RS::kScissorTestEnable, 0);

  const auto& scale = widescreen != 0 ? data.kUIVertexScaleWide : data.kUIVertexScaleStandard;
  const float offset = widescreen != 0 ? data.kUIVertexOffsetWide : data.kUIVertexOffsetStandard;
  const float c0[4] = {scale[0], scale[1], 0.0f, 0.0f};
  const float c1[4] = {offset, 1.0f, 0.0f, 0.0f};
  d.SetVertexShaderConstantF(0, c0, 1);
  d.SetVertexShaderConstantF(1, c1, 1);

  UITextureSet& set = UITextures();
  // Both entries start at 0, the number of the white texture the loop below binds, so a first quad
  // with texture 0 needs no new bind.
  std::array<int32_t, 2> lastTexture{};
  for (uint32_t stage = 0; stage < 2; ++stage) {
    d.SetSamplerState(stage, SS::kMipFilter, loom::gpu::kFilterLinear);
    d.SetSamplerState(stage, SS::kMinFilter, loom::gpu::kFilterLinear);
    d.SetSamplerState(stage, SS::kMagFilter, loom::gpu::kFilterLinear);
    d.SetSamplerState(stage, SS::kAddressU, loom::gpu::kAddressWrap);
    d.SetSamplerState(stage, SS::kAddressV, loom::gpu::kAddressWrap);
    d.SetTexture(stage, ResolveUITexture(set, kUIWhiteTexture));
  }
  std::array<bool, 2> unbound = {ResolveUITexture(set, kUIWhiteTexture) == nullptr,
                                 ResolveUITexture(set, kUIWhiteTexture) == nullptr};
  // Tells the pixel shader, through constant 3, which stages have no texture: 1 for an unbound
  // stage, 0 for a bound one.
  auto signalUnbound = [&] {
    const float c3[4] = {unbound[0] ? 1.0f : 0.0f, unbound[1] ? 1.0f : 0.0f, 0.0f, 0.0f};
    d.SetPixelShaderConstantF(3, c3, 1);
  };
  signalUnbound();
  const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (uint32_t reg = 0; reg < 3; ++reg) d.SetPixelShaderConstantF(reg, white, 1);
  std::array<uint32_t, 3> lastColours = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // 4 has no blend table entry and no shader pair, so the first quad with a usable number differs
  // from it and sets its states.
  uint32_t lastBlend = 4;
  uint32_t lastShader = 4;

  const RenderState& render = RenderStateRecord();
  // Scissor rectangles are in pixels and bypass the vertex shader, so interface coordinates are
  // scaled here by the display size. Outside widescreen the x offset is added before scaling and
  // is thus in interface units.
  float scaleX = static_cast<float>(render.display.width) * data.kUIScissorScale[0];
  const float scaleY = static_cast<float>(render.display.height) * data.kUIScissorScale[1];
  float offsetX = 0.0f;
  if (widescreen == 0) {
    scaleX = scaleX * data.kUIScissorStandardScale;
    offsetX = data.kUIScissorStandardOffset;
  }

  for (uint32_t i = 0; i < count; ++i) {
    const UIQuad& quad = quads[i];
    const uint8_t flags = quad.renderState.flags;
    switch (flags & ui_flags::kModeMask) {
      // Vertices 0 and 1 hold opposite corners of the rectangle, which stays in force until
      // another scissor entry or the end of the pass.
      case ui_flags::kModeSetScissor: {
        const UIVertex& a = quad.vertices[0];
        const UIVertex& b = quad.vertices[1];
        d.UpdateViewportScissor(
            {ScissorCoordinate((a.x + offsetX) * scaleX), ScissorCoordinate(a.y * scaleY),
             ScissorCoordinate((b.x + offsetX) * scaleX), ScissorCoordinate(b.y * scaleY)});
        d.SetRenderState(RS::kScissorTestEnable, 1);
        continue;
      }
      case ui_flags::kModeClearScissor:
        d.SetRenderState(RS::kScissorTestEnable, 0);
        continue;
      case ui_flags::kModeDraw:
        break;
      default:
        continue;
    }
    const int32_t textures[2] = {quad.texture0, quad.texture1};
    bool rebound = false;
    for (uint32_t stage = 0; stage < 2; ++stage) {
      if (textures[stage] == lastTexture[stage]) continue;
      lastTexture[stage] = textures[stage];
      loom::gpu::D3DTexture* texture = ResolveUITexture(set, textures[stage]);
      d.SetTexture(stage, texture);
      if (unbound[stage] != (texture == nullptr)) {
        unbound[stage] = texture == nullptr;
        rebound = true;
      }
    }
    if (rebound) signalUnbound();
    // The blend number fills the top bits of the byte, so the shift needs no mask; 3 and above
    // keep the states already set.
    const uint32_t blend = flags >> ui_flags::kBlendShift;
    if (blend != lastBlend) {
      lastBlend = blend;
      if (blend < 3) {
        d.SetRenderState(RS::kSrcBlend, kBlendTable[blend].source);
        d.SetRenderState(RS::kDestBlend, kBlendTable[blend].destination);
        d.SetRenderState(RS::kBlendOp, kBlendTable[blend].operation);
      }
    }
    const uint32_t shader = (flags >> ui_flags::kShaderShift) & 7u;
    if (shader != lastShader) {
      lastShader = shader;
      // Two shader pairs exist; other indices keep the pair bound.
      if (shader < 2) {
        d.SetVertexShader(vertexShaders[shader]);
        d.SetPixelShader(pixelShaders[shader]);
      }
    }
    if (quad.renderState.colours != lastColours) {
      for (uint32_t reg = 0; reg < 3; ++reg) {
        if (quad.renderState.colours[reg] != lastColours[reg]) {
          SetColourConstant(reg, quad.renderState.colours[reg]);
        }
      }
      lastColours = quad.renderState.colours;
    }
    void* space = d.BeginVertices(loom::gpu::kQuadList, 4, sizeof(UIVertex));
    if (space == nullptr) break;  // the pass ends here, still leaving the scissor off
    std::memcpy(space, quad.vertices.data(), sizeof(quad.vertices));
    d.EndVertices();
  }
  d.SetRenderState(RS::kScissorTestEnable, 0);
}

UIDrawList& DrawList() {
  static UIDrawList list;
  return list;
}

UIRenderState& UIDefaultRenderState() {
  static UIRenderState state;
  return state;
}

}  // namespace game
