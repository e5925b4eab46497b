// The display set-up: sizes from the video mode, the targets it creates, the wrappers and
// presets, and the shader slots' creation and binding.
#include "game/render/display_setup.h"

#include <gtest/gtest.h>

#include "runtime/gpu/call_log.h"
#include "runtime/gpu/d3d_resources.h"
#include "runtime/gpu/vertex_elements.h"
#include "tests/game/render/render_fixture.h"

namespace game {
namespace {

using loom::gpu::CallId;
using testing::RenderTest;

struct Size {
  uint32_t width;
  uint32_t height;
};

// Each row sets one video mode and checks the record worked out from it. The mode is process-wide
// state, so the loop sets it before each SetupFromVideoMode call, and every row starts from a new
// RenderState so that nothing carries over from the row before.
TEST(RenderStateTest, VideoModesGiveTheLimitedSizes) {
  struct Case {
    uint32_t width, height;
    bool widescreen;
    // The quarter column serves three surfaces, downsample, smoke and ripple, which share a size
    // but not a sample setting.
    Size display, scene, reflection, blur, quarter;
  };
  // The display is capped at 1280 wide, and at 720 high when widescreen or 1024 when not. The
  // scene is capped at 1024 by 512, so 640 by 480 passes through whole. Reflection is half the
  // scene and blur half the display. Quarter sizes round down: 1278 / 4 = 319.5 gives 319.
  const Case cases[] = {
      {1280, 720, true, {1280, 720}, {1024, 512}, {512, 256}, {640, 360}, {320, 180}},
      {1920, 1080, true, {1280, 720}, {1024, 512}, {512, 256}, {640, 360}, {320, 180}},
      {1920, 1080, false, {1280, 1024}, {1024, 512}, {512, 256}, {640, 512}, {320, 256}},
      {1280, 1024, false, {1280, 1024}, {1024, 512}, {512, 256}, {640, 512}, {320, 256}},
      {1280, 1080, true, {1280, 720}, {1024, 512}, {512, 256}, {640, 360}, {320, 180}},
      {1280, 1080, false, {1280, 1024}, {1024, 512}, {512, 256}, {640, 512}, {320, 256}},
      {640, 480, false, {640, 480}, {640, 480}, {320, 240}, {320, 240}, {160, 120}},
      {1278, 720, true, {1278, 720}, {1024, 512}, {512, 256}, {639, 360}, {319, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " wide " << c.widescreen);
    loom::gpu::XVideoMode mode;
    mode.displayWidth = c.width;
    mode.displayHeight = c.height;
    mode.widescreen = c.widescreen;
    loom::gpu::SetVideoMode(mode);
    RenderState state;
    state.SetupFromVideoMode();
    EXPECT_EQ(state.widescreen, c.widescreen ? 1 : 0);
    // The label is streamed into each check because a failure inside the lambda reports the same
    // line for all seven surfaces.
    auto expect = [](const SurfaceDesc& desc, Size size, uint32_t samples, const char* what) {
      EXPECT_EQ(desc.width, size.width) << what;
      EXPECT_EQ(desc.height, size.height) << what;
      EXPECT_EQ(desc.format, kColourFormat) << what;
      EXPECT_EQ(desc.multiSample, samples) << what;
    };
    expect(state.display, c.display, 0, "display");
    expect(state.scene, c.scene, 1, "scene");
    expect(state.reflection, c.reflection, 1, "reflection");
    expect(state.blur, c.blur, 0, "blur");
    expect(state.downsample, c.quarter, 2, "downsample");
    expect(state.smoke, c.quarter, 0, "smoke");
    expect(state.ripple, c.quarter, 0, "ripple");
    EXPECT_EQ(state.sceneDepthFormat, kDepthStencilFormat);
    EXPECT_EQ(state.reflectionDepthFormat, kDepthStencilFormat);
    // The aspect follows the capped size, not the mode's own: 1920 by 1080 without widescreen
    // becomes 1280 by 1024, so the result is 1.25 and not 1.78.
    EXPECT_FLOAT_EQ(state.aspect,
                    static_cast<float>(c.display.width) / static_cast<float>(c.display.height));
  }
  // Puts the default mode back, since the last row's 1278 by 720 would otherwise stay in force for
  // whichever test runs next.
  loom::gpu::SetVideoMode(loom::gpu::XVideoMode{});
}

TEST_F(RenderTest, InitDisplayMakesEveryTargetWithItsSizeFormatAndEdramBase) {
  InitDisplay();
  const DisplayTargets& d = Display();
  const RenderState& s = RenderStateRecord();
  ASSERT_NE(d.device, nullptr);
  EXPECT_EQ(device().log().Of(CallId::kCreateTexture).size(), 12u);
  // Nine surfaces match the nine rows of the table below, so a new target needs both this count
  // and a row there.
  EXPECT_EQ(device().log().Of(CallId::kCreateSurface).size(), 9u);
  struct Target {
    const loom::gpu::D3DSurface* surface;
    SurfaceDesc desc;
    uint32_t format;
    uint32_t edramBase;
  };
  // The depth surface begins where the colour surface ends, so the two can be bound together
  // without overlapping in EDRAM. The size depends on the sample setting too, so a change to that
  // moves the depth base.
  const uint32_t sceneEdram =
      loom::gpu::XGSurfaceSize(s.scene.width, s.scene.height, s.scene.format, s.scene.multiSample);
  const uint32_t reflectionEdram = loom::gpu::XGSurfaceSize(
      s.reflection.width, s.reflection.height, s.reflection.format, s.reflection.multiSample);
  // A depth surface takes its size and samples from its colour partner's description but has a
  // format of its own, hence the separate format column. All colour targets start at base 0 and so
  // share the same EDRAM, which is why a pass has to resolve its picture before another target is
  // drawn.
  const Target targets[] = {
      {d.sceneTarget, s.scene, kColourFormat, 0},
      {d.sceneDepthSurface, s.scene, kDepthStencilFormat, sceneEdram},
      {d.displayTarget, s.display, kColourFormat, 0},
      {d.downsampleTarget, s.downsample, kColourFormat, 0},
      {d.reflectionTarget, s.reflection, kColourFormat, 0},
      {d.reflectionDepthSurface, s.reflection, kDepthStencilFormat, reflectionEdram},
      {d.blurTarget, s.blur, kColourFormat, 0},
      {d.smokeTarget, s.smoke, kColourFormat, 0},
      {d.rippleTarget, s.ripple, kColourFormat, 0},
  };
  for (const Target& t : targets) {
    ASSERT_NE(t.surface, nullptr);
    EXPECT_EQ(t.surface->width, t.desc.width);
    EXPECT_EQ(t.surface->height, t.desc.height);
    EXPECT_EQ(t.surface->format, t.format);
    EXPECT_EQ(t.surface->multiSample, t.desc.multiSample);
    EXPECT_EQ(t.surface->parameters.edramBase, t.edramBase);
  }
  // Guards the depth row above: with a computed size of 0, a depth surface lying on top of the
  // colour surface would still match the table.
  EXPECT_GT(sceneEdram, 0u);
  EXPECT_EQ(d.sceneDepthTexture->format, kDepthStencilFormat);
  EXPECT_EQ(d.sceneTexture->width, s.scene.width);
  for (const auto* texture : d.frontBuffers) EXPECT_EQ(texture->width, s.display.width);

  // The stencil views read the depth textures' memory as colour.
  ASSERT_NE(d.sceneStencilView, nullptr);
  EXPECT_EQ(d.sceneStencilView->format, kStencilViewFormat);
  EXPECT_EQ(d.sceneStencilView->width, s.scene.width);
  // The view takes four bytes a pixel with no padding, so a scene 1024 wide has a pitch of 4096.
  EXPECT_EQ(d.sceneStencilView->pitch, s.scene.width * 4);
  // The mask clears the low twelve bits, leaving an address on a 4096-byte boundary: 0x12345678
  // would become 0x12345000.
  EXPECT_EQ(d.sceneStencilView->baseAddress, d.sceneDepthTexture->baseAddress & ~uintptr_t{0xFFF});
  ASSERT_NE(d.reflectionStencilView, nullptr);
  EXPECT_EQ(d.reflectionStencilView->baseAddress,
            d.reflectionDepthTexture->baseAddress & ~uintptr_t{0xFFF});
  EXPECT_EQ(d.frontIndex, 0);
  EXPECT_EQ(device().state().RenderState(loom::gpu::RS::kPresentImmediateThreshold), 100u);
}

TEST_F(RenderTest, BlendPresetsWriteTheirWords) {
  InitDisplay();
  SetBlendOpaque();
  SetBlendAdditive();
  SetBlendAlpha();
  const auto blends = device().log().Of(CallId::kSetBlendState);
  // The log is not cleared after InitDisplay, so a count of exactly three also shows that the
  // set-up makes no blend call of its own. The size has to be asserted before the three entries
  // are indexed.
  ASSERT_EQ(blends.size(), 3u);
  EXPECT_EQ(blends[0].args[1], kBlendOpaque);
  EXPECT_EQ(blends[1].args[1], kBlendAdditive);
  EXPECT_EQ(blends[2].args[1], kBlendAlpha);
}

TEST_F(RenderTest, ShaderSlotsCreateWhatIsGivenAndBindAllThree) {
  InitDisplay();
  namespace gpu = loom::gpu;
  const gpu::D3DVertexElement elements[] = {{0, 0, gpu::kDeclFloat3, 0, gpu::kUsagePosition, 0, 0},
                                            gpu::kDeclEnd};
  const auto vertex =
      gpu::BuildHostShaderContainer(gpu::ShaderStage::kVertex, gpu::kProbeScreenVertex);
  const auto pixel =
      gpu::BuildHostShaderContainer(gpu::ShaderStage::kPixel, gpu::kProbeFlatColourPixel);
  ShaderSlot slot;
  // The last argument equals the size of the single position element, three floats of four bytes.
  // The call returns 1 on success and 0 on failure.
  EXPECT_EQ(CreateShaderSlot(&slot, elements, vertex.data(), pixel.data(), 12), 1);
  EXPECT_NE(slot.declaration, nullptr);
  EXPECT_NE(slot.vertexShader, nullptr);
  EXPECT_NE(slot.pixelShader, nullptr);
  // Creation itself ties the vertex shader to its declaration with one bind call; BindShaderSlot
  // has not run yet at this point.
  EXPECT_EQ(device().log().Of(CallId::kVertexShaderBind).size(), 1u);

  // A vertex-only slot keeps its null pixel shader, and binding it clears the device's.
  ShaderSlot vertexOnly;
  EXPECT_EQ(CreateShaderSlot(&vertexOnly, elements, vertex.data(), nullptr, 12), 1);
  EXPECT_EQ(vertexOnly.pixelShader, nullptr);
  // The full slot goes first so that the device holds a real pixel shader. Without it the null
  // check below would pass even if binding the second slot left the pixel shader alone.
  BindShaderSlot(&slot);
  BindShaderSlot(&vertexOnly);
  EXPECT_EQ(device().state().pixelShader, nullptr);
  EXPECT_EQ(device().state().vertexShader, vertexOnly.vertexShader);

  // Slot 7 is never created: binding it sets three nulls.
  BindShaderSlot(ShaderSlotId{7});
  // The previous bind left a vertex shader and a declaration on the device, so these nulls can
  // only come from binding the empty slot.
  EXPECT_EQ(device().state().vertexShader, nullptr);
  EXPECT_EQ(device().state().declaration, nullptr);

  // A refused declaration stops before either shader is made.
  device().log().Clear();
  // The log is emptied first because the two successful creations above are in it and would break
  // the empty checks below.
  device().PlantFailure(CallId::kCreateVertexDeclaration);
  ShaderSlot refused;
  EXPECT_EQ(CreateShaderSlot(&refused, elements, vertex.data(), pixel.data(), 12), 0);
  EXPECT_EQ(refused.declaration, nullptr);
  EXPECT_TRUE(device().log().Of(CallId::kCreateVertexShader).empty());
  EXPECT_TRUE(device().log().Of(CallId::kVertexShaderBind).empty());
}

}  // namespace
}  // namespace game
