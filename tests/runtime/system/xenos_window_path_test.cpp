// The whole window path of the game's device: draws on the GL back end, a swap read back by the
// graphics system, the presenter painting it into the window. Runs on whichever video driver the
// environment names (the offscreen one in CI, a desktop's own under a display).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/host_programs.h"
#include "runtime/gpu/shader_container.h"
#include "runtime/image/rgba_image.h"
#include "runtime/system/xenos_graphics_system.h"
#include "runtime/ui/presenter.h"
#include "runtime/ui/sdl_windowed_app_context.h"
#include "runtime/ui/window_sdl.h"

namespace loom::system {
namespace {

// Window, render target and front buffer share this size, so a pixel of the target lands on the
// same pixel of the window.
constexpr uint32_t kWidth = 320;
constexpr uint32_t kHeight = 180;

// Channels of the window's pixel at (x, y) as 0xRRGGBB.
uint32_t WindowPixel(const image::RgbaImage& shot, uint32_t x, uint32_t y) {
  // Rows are packed without padding, four bytes to a pixel: at width 320, pixel (160, 90) starts
  // at byte (90 * 320 + 160) * 4 = 115840.
  const uint8_t* p = &shot.rgba[(size_t{y} * shot.width + x) * 4];
  // Bytes 0x20, 0x60, 0xC0 give 0x2060C0; alpha is left out.
  return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// Builds the chain from device to window once per test. Members are destroyed in reverse order, so
// graphics_ goes before window_ and the context goes last. Keep that order when adding members.
class XenosWindowPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only fills in a default; a driver named by the environment stays in force.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_TRUE(context_.Initialize());
    // Skipping leaves SetUp at once and the test body does not run, but TearDown still does, with
    // window_ and device_ possibly empty.
    if (!context_.has_opengl()) GTEST_SKIP() << "the video driver offers no OpenGL here";
    window_ = ui::WindowSDL::Create(context_, "Device window path", kWidth, kHeight);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(window_->Open());
    ASSERT_EQ(graphics_.Setup(context_), status::kSuccess);
    ASSERT_NE(graphics_.presenter(), nullptr);
    window_->SetPresenter(graphics_.presenter());
    // Lets the window handle the events queued by opening it before anything is drawn.
    context_.PumpEventsFromUIThread();

    gpu::D3DDevice* device = nullptr;
    ASSERT_EQ(gpu::Direct3D_CreateDevice(0, 1, nullptr, 0, nullptr, &device), gpu::kOk);
    // Owned before the capability check, so a skip does not leak the device.
    device_.reset(device);
    if (!device->caps().executesDraws) GTEST_SKIP() << "no OpenGL 4.5 context for the device";
    gpu::D3DSurfaceParameters params;
    target_ = gpu::D3DDevice_CreateSurface(d(), kWidth, kHeight, gpu::kFormatARGB8, 0, &params);
    front_ = gpu::D3DDevice_CreateTexture(d(), kWidth, kHeight, 1, 1, 0, gpu::kFormatARGB8, 0,
                                          gpu::kResourceTypeTexture);
    // Later clears and draws go to this surface; front_ receives a copy only through the resolve
    // in SwapAndPaint.
    gpu::D3DDevice_SetRenderTarget(d(), 0, target_);
  }

  void TearDown() override {
    // The device goes while the graphics system it swaps into is still there.
    device_.reset();
    // The presenter belongs to graphics_, which is destroyed before window_, so the window has to
    // let go of it here. The check covers a SetUp that stopped before making the window.
    if (window_) window_->SetPresenter(nullptr);
  }

  gpu::D3DDevice* d() { return device_.get(); }

  // Resolves the target into the front buffer, swaps it and paints the window from it.
  image::RgbaImage SwapAndPaint() {
    // Taken relative to the current count because a test may call this more than once.
    const uint64_t frames = graphics_.frame_count();
    // The order matters: the resolve fills the front texture, the swap hands it over, and the wait
    // makes sure the frame has arrived before the window is painted.
    gpu::D3DDevice_Resolve(d(), 0, nullptr, front_, nullptr, 0, 0, nullptr, 1.0f, 0, nullptr);
    gpu::D3DDevice_Swap(d(), front_, nullptr);
    gpu::D3DDevice_BlockUntilIdle(d());
    EXPECT_EQ(graphics_.frame_count(), frames + 1);
    image::RgbaImage shot;
    EXPECT_TRUE(graphics_.presenter()->PaintAndPresentFromUIThread(&shot));
    EXPECT_EQ(shot.width, kWidth);
    EXPECT_EQ(shot.height, kHeight);
    return shot;
  }

  ui::SDLWindowedAppContext context_;
  std::unique_ptr<ui::WindowSDL> window_;
  XenosGraphicsSystem graphics_;
  std::unique_ptr<gpu::D3DDevice> device_;
  gpu::D3DSurface* target_ = nullptr;
  gpu::D3DBaseTexture* front_ = nullptr;
};

TEST_F(XenosWindowPathTest, AClearedAndATexturedFrameReachTheWindow) {
  // The colour is ARGB, so 0xFF2060C0 has to show as 0x2060C0 in the window.
  gpu::D3DDevice_Clear(d(), 0, nullptr, gpu::kClearTarget, 0xFF2060C0u, 1.0f, 0, 0);
  const image::RgbaImage cleared = SwapAndPaint();
  // Has to be fatal: WindowPixel indexes the bytes unchecked and would read outside an empty
  // image.
  ASSERT_FALSE(cleared.rgba.empty());
  // Top left, centre and bottom right, (0, 0), (160, 90) and (319, 179), so a shifted or partly
  // covered picture is noticed.
  for (const auto& [x, y] :
       {std::pair{0u, 0u}, {kWidth / 2, kHeight / 2}, {kWidth - 1, kHeight - 1}}) {
    EXPECT_EQ(WindowPixel(cleared, x, y), 0x2060C0u) << x << "," << y;
  }

  // A 2x2 texture of four colours stretched over the whole target, point-sampled.
  constexpr uint32_t kCells[2][2] = {{0xFFFF0000u, 0xFF00FF00u}, {0xFF0000FFu, 0xFFFFFF00u}};
  gpu::D3DBaseTexture* picture = gpu::D3DDevice_CreateTexture(d(), 2, 2, 1, 1, 0, gpu::kFormatARGB8,
                                                              0, gpu::kResourceTypeTexture);
  gpu::D3DLockedRect rect;
  gpu::D3DTexture_LockRect(picture, 0, &rect, nullptr, 0);
  ASSERT_NE(rect.bits, nullptr);
  for (uint32_t y = 0; y < 2; ++y) {
    // A row holds two 4-byte pixels, 8 bytes, but the texture's rows lie pitch bytes apart, so
    // each is copied on its own.
    std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch, kCells[y], 8);
  }
  gpu::D3DTexture_UnlockRect(picture, 0);

  // Position takes bytes 0 to 15 and the texture coordinate bytes 16 to 23, which gives the stride
  // of 24 passed to BeginVertices.
  const gpu::D3DVertexElement elements[] = {{0, 0, gpu::kDeclFloat4, 0, gpu::kUsagePosition, 0, 0},
                                            {0, 16, gpu::kDeclFloat2, 0, gpu::kUsageTexCoord, 0, 0},
                                            gpu::kDeclEnd};
  const auto vertexCode =
      gpu::BuildHostShaderContainer(gpu::ShaderStage::kVertex, gpu::kProbeScreenVertex);
  const auto pixelCode =
      gpu::BuildHostShaderContainer(gpu::ShaderStage::kPixel, gpu::kProbeTexturedCopyPixel);
  gpu::D3DDevice_SetVertexDeclaration(d(), gpu::D3DDevice_CreateVertexDeclaration(d(), elements));
  gpu::D3DDevice_SetVertexShader(d(), gpu::D3DDevice_CreateVertexShader(d(), vertexCode.data()));
  gpu::D3DDevice_SetPixelShader(d(), gpu::D3DDevice_CreatePixelShader(d(), pixelCode.data()));
  gpu::D3DDevice_SetTexture(d(), 0, picture);
  // Point sampling keeps the four cells pure; a blending filter would mix neighbouring colours
  // across a texture this small.
  gpu::D3DDevice_SetSamplerState_MagFilter(d(), 0, gpu::kFilterPoint);
  gpu::D3DDevice_SetSamplerState_MinFilter(d(), 0, gpu::kFilterPoint);
  // Without culling the winding of the quad does not matter.
  gpu::D3DDevice_SetRenderState_CullMode(d(), gpu::kCullNone);
  // The quad below gives its corners in target pixels, not in clip space, so the viewport
  // transform stays off.
  gpu::D3DDevice_SetRenderState_ViewportEnable(d(), 0);
  gpu::D3DDevice_SetRenderState_ZEnable(d(), 0);
  gpu::D3DDevice_SetRenderState_HalfPixelOffset(d(), 1);
  auto* v = static_cast<float*>(gpu::D3DDevice_BeginVertices(d(), gpu::kQuadList, 4, 24));
  ASSERT_NE(v, nullptr);
  const float w = kWidth;
  const float h = kHeight;
  // Each vertex is x, y, z, w, u, v, going round from top left to top right, bottom right and
  // bottom left. Four vertices of 24 bytes fill exactly the 96 bytes asked for.
  const float quad[24] = {0, 0, 0, 1, 0, 0, w, 0, 0, 1, 1, 0, w, h, 0, 1, 1, 1, 0, h, 0, 1, 0, 1};
  std::memcpy(v, quad, sizeof(quad));
  gpu::D3DDevice_EndVertices(d());
  const image::RgbaImage textured = SwapAndPaint();
  ASSERT_FALSE(textured.rgba.empty());
  // Each cell covers 160x90 pixels, so the points (80, 45), (240, 45), (80, 135) and (240, 135)
  // lie in the middle of the cells, away from their edges.
  EXPECT_EQ(WindowPixel(textured, kWidth / 4, kHeight / 4), 0xFF0000u);
  EXPECT_EQ(WindowPixel(textured, 3 * kWidth / 4, kHeight / 4), 0x00FF00u);
  EXPECT_EQ(WindowPixel(textured, kWidth / 4, 3 * kHeight / 4), 0x0000FFu);
  EXPECT_EQ(WindowPixel(textured, 3 * kWidth / 4, 3 * kHeight / 4), 0xFFFF00u);
  // Released only now, since SwapAndPaint has waited for the draw that samples it.
  gpu::D3DResource_Release(picture);
}

}  // namespace
}  // namespace loom::system
