// The GL back end's draw path: vertex formats, blending, constants, stencil views and
// buffers read at draw time.
#include <bit>
#include <cstring>

#include "tests/runtime/gpu/gl_fixture.h"

namespace loom::gpu {
namespace {

using testing::GlDeviceTest;

// The first test adds its vertex program under this id and then asks VertexShader() for the same
// id, so the two uses must stay equal.
constexpr uint32_t kColourOfInputVertex = 0x7E570001u;

// Gives each test an 8 by 8 target that is already bound and cleared to zero. Tests draw into it
// and judge the result by reading back a pixel, so state set before DrawQuad, such as blending or
// constants, is what a test varies.
class GlPipelineTest : public GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // Without a device the calls below would be handed a null pointer, so the rest of the set-up
    // is left out.
    if (d_ == nullptr) {
      return;
    }
    target_ = Target(8, 8);
    D3DDevice_SetRenderTarget(d_, 0, target_);
    // The clear value of 0 is relied on later: a pixel that still reads 0 was not written by a
    // draw.
    D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0, 1.0f, 0, 0);
  }
  // Draws one screen-covering quad of inline vertices through the probe programs.
  void DrawQuad(D3DPixelShader* ps) {
    // Declaration and both shaders are set on every call, so a test may change them between quads
    // without restoring them. Blend, alpha test and constant state is left as the caller set it.
    D3DDevice_SetVertexDeclaration(d_, QuadDeclaration());
    D3DDevice_SetVertexShader(d_, VertexShader(kProbeScreenVertex));
    D3DDevice_SetPixelShader(d_, ps);
    DrawScreenQuad(8, 8);
  }
  // Reads the whole target back and returns pixel (4, 4) as 0xAARRGGBB, so it reflects the draws
  // issued up to this call.
  uint32_t Centre() { return Read(target_).ArgbAt(4, 4); }
  D3DSurface* target_ = nullptr;
};

TEST_F(GlPipelineTest, EachVertexElementTypeReachesTheProgram) {
  // A program that shows TEXCOORD0 as colour; each case feeds it one element type.
  device_->programs().Add(kColourOfInputVertex, ShaderStage::kVertex,
                          "out vec4 v_COLOR0;\n"
                          "void main() {\n"
                          "  oPos = vec4(IN_POSITION0.xy, 0.5, 1.0);\n"
                          "  v_COLOR0 = IN_TEXCOORD0 * 0.5 + 0.5;\n"
                          "}\n");
  // `bytes` is the element as it lies in the vertex buffer, and only its first `size` bytes are
  // copied there. The program maps -1..1 to 0..1, because a negative value could not be told from
  // zero in an 8-bit target.
  struct Case {
    const char* name;
    uint32_t type;
    uint8_t bytes[16];
    uint32_t size;
    uint32_t expected;  // (value * 0.5 + 0.5) as 0xAARRGGBB
  };
  auto f = [](float v) { return std::bit_cast<uint32_t>(v); };
  // Stores words back to back in host byte order. A case has room for four of them, which is what
  // float4 uses.
  auto put = [](uint8_t* out, std::initializer_list<uint32_t> words) {
    size_t at = 0;
    for (uint32_t w : words) {
      std::memcpy(out + at, &w, 4);
      at += 4;
    }
  };
  // Components a type does not supply must read as 0, and w as 1. For float1 holding 1.0 the
  // program sees (1, 0, 0, 1), writes (1, 0.5, 0.5, 1) and the pixel becomes 0xFFFF8080.
  std::vector<Case> cases = {
      {"float1", kDeclFloat1, {}, 4, 0xFFFF8080u},   // (1, 0, 0, 1)
      {"float2", kDeclFloat2, {}, 8, 0xFFFF0080u},   // (1, -1, 0, 1)
      {"float3", kDeclFloat3, {}, 12, 0xFF00FFFFu},  // (-1, 1, 1, 1)
      {"float4", kDeclFloat4, {}, 16, 0x00FF00FFu},  // (1, -1, 1, -1)
      {"colour", kDeclColour, {}, 4, 0xBFFF80BFu},   // word 0x7FFF007F: r 1, g 0, b .5, a .5
      {"half2", kDeclHalf2, {}, 4, 0xFF00FF80u},     // (-1, 1)
      {"packed normal", kDeclPackedNormal, {}, 4, 0xFFFF00BFu},  // (1, -1, .5)
  };
  put(cases[0].bytes, {f(1.0f)});
  put(cases[1].bytes, {f(1.0f), f(-1.0f)});
  put(cases[2].bytes, {f(-1.0f), f(1.0f), f(1.0f)});
  put(cases[3].bytes, {f(1.0f), f(-1.0f), f(1.0f), f(-1.0f)});
  put(cases[4].bytes, {0x7FFF007Fu});
  // The low half-word is x: 0xBC00 is -1.0 as a half float and 0x3C00 is 1.0, giving (-1, 1, 0, 1)
  // and so 0xFF00FF80.
  put(cases[5].bytes, {0x3C00u << 16 | 0xBC00u});
  // x = 1023 (bits 0-10), y = -1023 (bits 11-21), z = 256 of 511 (bits 22-31).
  put(cases[6].bytes, {1023u | ((2048u - 1023u) << 11) | (256u << 22)});
  for (const Case& c : cases) {
    const D3DVertexElement elements[] = {{0, 0, kDeclFloat2, 0, kUsagePosition, 0, 0},
                                         {0, 8, c.type, 0, kUsageTexCoord, 0, 0},
                                         kDeclEnd};
    D3DVertexDeclaration* decl = D3DDevice_CreateVertexDeclaration(d_, elements);
    ASSERT_NE(decl, nullptr) << c.name;
    // The position takes 8 bytes and the widest element 16, so one stride of 24 serves all the
    // cases. Shorter elements leave the end of the vertex unused.
    const uint32_t stride = 24;
    D3DVertexBuffer* vb = D3DDevice_CreateVertexBuffer(d_, stride * 3, 0, 0);
    auto* data = static_cast<uint8_t*>(D3DVertexBuffer_Lock(vb, 0, 0, 0));
    // One oversized triangle covers the target: its long edge runs from (-1, 3) to (3, -1) and
    // just touches the clip corner (1, 1).
    const float corners[3][2] = {{-1.0f, -1.0f}, {-1.0f, 3.0f}, {3.0f, -1.0f}};
    // All three corners carry the same element, so interpolation leaves it constant and the centre
    // pixel shows exactly the fetched value.
    for (int v = 0; v < 3; ++v) {
      std::memcpy(data + v * stride, corners[v], 8);
      std::memcpy(data + v * stride + 8, c.bytes, c.size);
    }
    D3DVertexBuffer_Unlock(vb);
    D3DDevice_SetVertexDeclaration(d_, decl);
    D3DDevice_SetVertexShader(d_, VertexShader(kColourOfInputVertex));
    D3DDevice_SetPixelShader(d_, PixelShader(kProbeVertexColourPixel));
    D3DDevice_SetRenderState_CullMode(d_, kCullNone);
    D3DDevice_SetStreamSource(d_, 0, vb, 0, stride);
    D3DDevice_DrawVertices(d_, kTriangleList, 0, 3);
    const uint32_t got = Centre();
    // Channels are compared one at a time with a tolerance of 1, because 0.5 * 255 = 127.5 may
    // round either way. A difference of the whole words would weigh the channels unequally.
    for (int shift = 0; shift < 32; shift += 8) {
      EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                  static_cast<int>((c.expected >> shift) & 0xFF), 1)
          << c.name << " got " << std::hex << got;
    }
  }
}

// Blending can be set by a blend word or by the legacy enable switch with its factors. The steps
// show that the later call decides, and they build on each other's pixels, so their order matters.
TEST_F(GlPipelineTest, BlendWordWinsOverTheLegacySwitch) {
  D3DPixelShader* flat = PixelShader(kProbeFlatColourPixel);
  // 0.25 * 255 is 63.75, so each draw contributes 64 to red.
  const float half[4] = {0.25f, 0.25f, 0.25f, 0.5f};
  D3DDevice_SetPixelShaderConstantF(d_, 0, half, 1);
  D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0xFF404040u, 1.0f, 0, 0);
  // The legacy switch is set off before the blend word is given, so an additive result can only
  // come from the word.
  D3DDevice_SetRenderState_AlphaBlendEnable(d_, 0);
  D3DDevice_SetBlendState(d_, 0, kBlendWordAdditive);
  DrawQuad(flat);
  EXPECT_NEAR(static_cast<int>((Centre() >> 16) & 0xFF), 0x40 + 64, 1);
  // Switching the legacy blend off afterwards makes the next draw opaque.
  D3DDevice_SetRenderState_AlphaBlendEnable(d_, 0);
  DrawQuad(flat);
  EXPECT_NEAR(static_cast<int>((Centre() >> 16) & 0xFF), 64, 1);
  // Legacy factors with the switch on: one and one.
  D3DDevice_SetRenderState_AlphaBlendEnable(d_, 1);
  D3DDevice_SetRenderState_SrcBlend(d_, kBlendOne);
  D3DDevice_SetRenderState_DestBlend(d_, kBlendOne);
  // There is no clear since the opaque draw, which left 64 in red. Adding 64 with factors one and
  // one gives the 128 checked next.
  DrawQuad(flat);
  EXPECT_NEAR(static_cast<int>((Centre() >> 16) & 0xFF), 128, 1);
}

TEST_F(GlPipelineTest, ConstantsPersistAndLiteralsOverlayOnlyTheirShader) {
  const float colour[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  D3DDevice_SetPixelShaderConstantF(d_, 0, colour, 1);
  device_->programs().Add(0x7E570002u, ShaderStage::kPixel, "void main() { oC0 = c[255]; }");
  // The last four floats are the ones that land in c255, the register the program shows. They make
  // magenta, 0xFFFF00FF.
  const float literals[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f, 0.0f, 1.0f, 1.0f};
  const auto literalCode = BuildHostShaderContainer(ShaderStage::kPixel, 0x7E570002u, literals);
  // Same program id as the container above but no literals, so the literal list is the only
  // difference between the two shaders.
  const auto plainCode = BuildHostShaderContainer(ShaderStage::kPixel, 0x7E570002u);
  D3DPixelShader* withLiterals = D3DDevice_CreatePixelShader(d_, literalCode.data());
  D3DPixelShader* plain = D3DDevice_CreatePixelShader(d_, plainCode.data());
  const float bank255[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Set after both shaders exist. Magenta from the first draw shows that literals cover the bank
  // while their shader is in use, and blue from the second shows that the bank's own c255 was not
  // overwritten.
  D3DDevice_SetPixelShaderConstantF(d_, 255, bank255, 1);
  DrawQuad(withLiterals);
  EXPECT_EQ(Centre(), 0xFFFF00FFu);
  DrawQuad(plain);
  EXPECT_EQ(Centre(), 0xFF0000FFu);
  // c0 was set before either shader and is still there for the flat-colour probe.
  DrawQuad(PixelShader(kProbeFlatColourPixel));
  EXPECT_EQ(Centre(), 0xFF00FF00u);
}

TEST_F(GlPipelineTest, AlphaTestDiscardsInTheShader) {
  // Alpha is exactly 100 of 255. With greater-or-equal, reference 128 discards the pixel and
  // reference 100 keeps it, so the second draw tests the equal case, where a rounding slip in the
  // comparison would show.
  const float colour[4] = {1.0f, 0.0f, 0.0f, 100.0f / 255.0f};
  D3DDevice_SetPixelShaderConstantF(d_, 0, colour, 1);
  D3DDevice_SetRenderState_AlphaTestEnable(d_, 1);
  D3DDevice_SetRenderState_AlphaFunc(d_, kCmpGreaterEqual);
  D3DDevice_SetRenderState_AlphaRef(d_, 128);
  DrawQuad(PixelShader(kProbeFlatColourPixel));
  // Zero is the colour SetUp cleared to: the discarded pixel wrote nothing, not even its alpha.
  EXPECT_EQ(Centre(), 0u);
  D3DDevice_SetRenderState_AlphaRef(d_, 100);
  DrawQuad(PixelShader(kProbeFlatColourPixel));
  EXPECT_EQ(Centre() & 0x00FFFFFFu, 0x00FF0000u);
}

TEST_F(GlPipelineTest, CullModesDropTheirWindingOnScreen) {
  // Clockwise on screen (y down): top-left, top-right, bottom-left.
  const float clockwise[18] = {-1, 1, 0, 1, 0, 0, 3, 1, 0, 1, 0, 0, -1, -3, 0, 1, 0, 0};
  UseFlatColour({1, 1, 1, 1});
  D3DDevice_SetStreamSource(d_, 0, VertexBuffer(clockwise, sizeof(clockwise)), 0, 24);
  // A cull mode names the winding it drops, so this clockwise triangle survives
  // kCullCounterClockwise and disappears under kCullClockwise.
  const struct {
    uint32_t cull;
    bool drawn;
  } cases[] = {{kCullNone, true}, {kCullCounterClockwise, true}, {kCullClockwise, false}};
  for (const auto& c : cases) {
    // Without a clear for each case, white left by an earlier triangle would make a culled one
    // look drawn.
    D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0, 1.0f, 0, 0);
    D3DDevice_SetRenderState_CullMode(d_, c.cull);
    D3DDevice_DrawVertices(d_, kTriangleList, 0, 3);
    EXPECT_EQ(Centre() == 0xFFFFFFFFu, c.drawn) << c.cull;
  }
}

TEST_F(GlPipelineTest, LockedBufferNeverUnlockedDrawsItsContents) {
  D3DVertexBuffer* vb = D3DDevice_CreateVertexBuffer(d_, 6 * 24, 0, 0);
  auto* v = static_cast<float*>(D3DVertexBuffer_Lock(vb, 0, 0, 0));
  // A quad list takes its corners around the edge: top left, top right, bottom right, bottom left.
  // The four vertices fill 96 of the buffer's 144 bytes.
  const float quad[24] = {-1, 1,  0, 1, 0, 0, 1,  1,  0, 1, 1, 0,
                          1,  -1, 0, 1, 1, 1, -1, -1, 0, 1, 0, 1};
  std::memcpy(v, quad, sizeof(quad));
  UseFlatColour({1, 0, 0, 1});
  D3DDevice_SetRenderState_CullMode(d_, kCullNone);
  D3DDevice_SetStreamSource(d_, 0, vb, 0, 24);
  // The buffer is still locked here, so the draw has to pick up what was written through the lock
  // pointer without waiting for an unlock.
  D3DDevice_DrawVertices(d_, kQuadList, 0, 4);
  EXPECT_EQ(Centre(), 0xFFFF0000u);

  // Memory behind a header the game placed is read at every draw.
  std::vector<float> own(24);
  D3DVertexBuffer header;
  XGSetVertexBufferHeader(static_cast<uint32_t>(own.size() * 4), 0, 0, 0, &header);
  // The header only points at `own`, which must therefore stay alive and must not be resized while
  // the stream is bound.
  XGOffsetResourceAddress(&header, own.data());
  D3DDevice_SetStreamSource(d_, 0, &header, 0, 24);
  D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0, 1.0f, 0, 0);
  D3DDevice_DrawVertices(d_, kQuadList, 0, 4);
  EXPECT_EQ(Centre(), 0u);  // all vertices at the origin: nothing covers a pixel
  // Only the memory changes between the two draws. No lock or stream call announces it, so red in
  // the second draw shows that the vertices were read again.
  std::memcpy(own.data(), quad, sizeof(quad));
  D3DDevice_DrawVertices(d_, kQuadList, 0, 4);
  EXPECT_EQ(Centre(), 0xFFFF0000u);
  // `header` and `own` are locals of this test while the device belongs to the fixture, so the
  // stream is unbound before they are destroyed.
  D3DDevice_SetStreamSource(d_, 0, nullptr, 0, 0);
}

TEST_F(GlPipelineTest, StencilViewReadsTheStencilOfADepthResolve) {
  D3DSurface* depth = Target(8, 8, kFormatD24S8);
  D3DBaseTexture* depthTexture = Texture(8, 8, kFormatD24S8);
  D3DDevice_SetDepthStencilSurface(d_, depth);
  // Stencil starts at 0xFF everywhere, so the half the quad does not touch has a value distinct
  // from both 0 and 7.
  D3DDevice_Clear(d_, 0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0, 1.0f, 0xFF, 0);
  // Write stencil 7 over the left half.
  D3DDevice_SetRenderState_StencilEnable(d_, 1);
  D3DDevice_SetRenderState_StencilFunc(d_, kCmpAlways);
  D3DDevice_SetRenderState_StencilRef(d_, 7);
  D3DDevice_SetRenderState_StencilPass(d_, kStencilReplace);
  // State is set by hand because DrawQuad would cover the full 8 by 8 target, and stencil 7 must
  // reach only the left four columns.
  D3DDevice_SetVertexDeclaration(d_, QuadDeclaration());
  D3DDevice_SetVertexShader(d_, VertexShader(kProbeScreenVertex));
  D3DDevice_SetPixelShader(d_, PixelShader(kProbeFlatColourPixel));
  D3DDevice_SetRenderState_CullMode(d_, kCullNone);
  DrawScreenQuad(4, 8);
  D3DDevice_SetRenderState_StencilEnable(d_, 0);
  D3DDevice_Resolve(d_, kResolveSourceDepthStencil | (1u << kResolveSampleShift), nullptr,
                    depthTexture, nullptr, 0, 0, nullptr, 1.0f, 0, nullptr);
  D3DTexture view;
  // The view is a bare header with a colour format, placed on the depth texture's address. The
  // shared address is the only link between the two; the pitch of 32 is 8 texels of 4 bytes.
  XGSetTextureHeader(8, 8, 1, 0, kFormatARGB8Swapped, 0, 0, 0, 32, &view, nullptr, nullptr);
  XGOffsetBaseTextureAddress(&view, depthTexture->baseAddress, 0);

  // Reads the stencil as an unsigned integer and writes it, divided by 255, to all four channels,
  // so stencil 7 appears as 0x07070707. Binding 2 must match the slot the view is set on below.
  device_->programs().Add(0x7E570003u, ShaderStage::kPixel,
                          "in vec4 v_TEXCOORD0;\n"
                          "layout(binding = 2) uniform usampler2D tStencil;\n"
                          "void main() {\n"
                          "  oC0 = vec4(float(texture(tStencil, v_TEXCOORD0.xy).r) / 255.0);\n"
                          "}\n");
  // With no depth surface bound, the depth and stencil left by the first quad cannot reject parts
  // of the second.
  D3DDevice_SetDepthStencilSurface(d_, nullptr);
  D3DDevice_SetTexture(d_, 2, &view);
  D3DDevice_SetVertexShader(d_, VertexShader(kProbeScreenVertex));
  D3DDevice_SetPixelShader(d_, PixelShader(0x7E570003u));
  DrawScreenQuad(8, 8);
  const RgbaImage shown = Read(target_);
  // Column 1 lies in the half that was given 7, and column 6 in the half that kept the cleared
  // 0xFF.
  EXPECT_EQ(shown.ArgbAt(1, 4), 0x07070707u);
  EXPECT_EQ(shown.ArgbAt(6, 4), 0xFFFFFFFFu);
  // `view` is a local, so the slot must not keep pointing at it after the test.
  D3DDevice_SetTexture(d_, 2, nullptr);
}

TEST_F(GlPipelineTest, NullTextureSamplesTransparentBlack) {
  // Starting from white tells a draw that writes transparent black from one that writes nothing.
  D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0xFFFFFFFFu, 1.0f, 0, 0);
  D3DDevice_SetTexture(d_, 0, nullptr);
  DrawQuad(PixelShader(kProbeTexturedCopyPixel));
  EXPECT_EQ(Centre(), 0u);
}

TEST_F(GlPipelineTest, MultisampledColourResolvesAveragedOrOneSample) {
  D3DSurface* msaa = Target(8, 8, kFormatARGB8, 2);
  D3DBaseTexture* averaged = Texture(8, 8);
  D3DBaseTexture* first = Texture(8, 8);
  D3DDevice_SetRenderTarget(d_, 0, msaa);
  // The clear gives all samples the same colour, so an average and a single sample must agree
  // exactly.
  D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0xFF2080C0u, 1.0f, 0, 0);
  D3DDevice_Resolve(d_, 0, nullptr, averaged, nullptr, 0, 0, nullptr, 1.0f, 0, nullptr);
  // Naming a sample in the flags takes that sample alone; flags of 0, as above, average them.
  D3DDevice_Resolve(d_, 1u << kResolveSampleShift, nullptr, first, nullptr, 0, 0, nullptr, 1.0f, 0,
                    nullptr);
  EXPECT_EQ(Read(averaged).ArgbAt(2, 2), 0xFF2080C0u);
  EXPECT_EQ(Read(first).ArgbAt(2, 2), 0xFF2080C0u);
  EXPECT_EQ(Read(msaa).ArgbAt(7, 7), 0xFF2080C0u);
}

}  // namespace
}  // namespace loom::gpu
