// The GL back end, headless: clears, resolves, copies and draws read back as pixels.
#include <cstring>

#include "tests/runtime/gpu/gl_fixture.h"

namespace loom::gpu {
namespace {

using testing::GlDeviceTest;
using testing::MakeImage;

// Drives the GL back end through the device calls and judges it by pixels. Test patterns go in
// through a locked texture, clears and draws land in a render target, a resolve copies that target
// into a texture, and the result comes back through Read() or, after a swap, through present_.
// Checker computes each pixel from its position, so the same function serves for the upload and
// for the expected image; at (1, 2) it gives red 37, green 106 and blue 3 * 11 = 33, or
// 0xFF256A21.
uint32_t Checker(uint32_t x, uint32_t y) {
  return 0xFF000000u | (x * 37 % 256) << 16 | (y * 53 % 256) << 8 | ((x ^ y) * 11 % 256);
}

// Fills level 0 of a texture with 32-bit texels. The assertion only leaves this function, so after
// a failed lock the calling test still runs on.
void FillTexture(D3DDevice* d, D3DBaseTexture* t, uint32_t (*pixel)(uint32_t, uint32_t)) {
  D3DLockedRect rect;
  D3DTexture_LockRect(t, 0, &rect, nullptr, 0);
  ASSERT_NE(rect.bits, nullptr);
  for (uint32_t y = 0; y < t->height; ++y) {
    // The pitch counts bytes, so the row offset is added to a byte pointer before the cast to
    // 32-bit texels; rows may be further apart than width * 4.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) + y * rect.pitch);
    for (uint32_t x = 0; x < t->width; ++x) {
      row[x] = pixel(x, y);
    }
  }
  D3DTexture_UnlockRect(t, 0);
  (void)d;
}

// A resolve copies first and clears afterwards, and the copy is independent of the surface from
// then on. The steps share one surface, so each check relies on what the step before left in it.
TEST_F(GlDeviceTest, ClearAndResolveFlags) {
  D3DSurface* colour = Target(16, 8);
  D3DSurface* depth = Target(16, 8, kFormatD24S8);
  D3DBaseTexture* first = Texture(16, 8);
  D3DBaseTexture* second = Texture(16, 8);
  D3DDevice_SetRenderTarget(d_, 0, colour);
  D3DDevice_SetDepthStencilSurface(d_, depth);
  D3DDevice_Clear(d_, 0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0x80FF4020u, 1.0f,
                  0xFF, 0);
  const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // 0x100: copy, then clear the colour with the resolve's colour.
  D3DDevice_Resolve(d_, kResolveClearColour, nullptr, first, nullptr, 0, 0, blue, 1.0f, 0, nullptr);
  // With no flags this only copies, so it picks up the blue that the previous resolve left behind:
  // {0, 0, 1, 1} in RGBA order reads back as 0xFF0000FF.
  D3DDevice_Resolve(d_, 0, nullptr, second, nullptr, 0, 0, nullptr, 1.0f, 0, nullptr);
  EXPECT_EQ(Read(first).ArgbAt(3, 3), 0x80FF4020u);
  EXPECT_EQ(Read(second).ArgbAt(3, 3), 0xFF0000FFu);
  // The texture keeps its copy when the surface changes afterwards.
  D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0xFF00FF00u, 1.0f, 0, 0);
  EXPECT_EQ(Read(first).ArgbAt(0, 0), 0x80FF4020u);
  EXPECT_EQ(Read(colour).ArgbAt(15, 7), 0xFF00FF00u);
  // A resolve without a texture only clears.
  D3DDevice_Resolve(d_, kResolveClearColour, nullptr, nullptr, nullptr, 0, 0, nullptr, 1.0f, 0,
                    nullptr);
  // The last resolve passed no clear colour, and a null one clears to zero in all four channels,
  // alpha included.
  EXPECT_EQ(Read(colour).ArgbAt(15, 7), 0x00000000u);
}

// Width and height differ so that swapped axes or a wrong pitch would show, and the pattern
// changes from pixel to pixel so that a shift by one texel would too.
TEST_F(GlDeviceTest, PointFilteredScreenQuadCopiesExactly) {
  const uint32_t w = 40;
  const uint32_t h = 24;
  D3DBaseTexture* source = Texture(w, h, kFormatARGB8Swapped);
  FillTexture(d_, source, Checker);
  D3DSurface* target = Target(w, h);
  D3DBaseTexture* copy = Texture(w, h);
  D3DDevice_SetRenderTarget(d_, 0, target);
  D3DDevice_SetDepthStencilSurface(d_, nullptr);
  UsePointCopyOf(source);
  // Clamping keeps a sample at the border from wrapping round to the opposite edge.
  D3DDevice_SetSamplerState_AddressU(d_, 0, kAddressClamp);
  D3DDevice_SetSamplerState_AddressV(d_, 0, kAddressClamp);
  DrawScreenQuad(static_cast<float>(w), static_cast<float>(h));
  D3DDevice_Resolve(d_, kResolveClearColour, nullptr, copy, nullptr, 0, 0, nullptr, 1.0f, 0,
                    nullptr);
  // The tolerance is 0: a point-filtered copy at the same size must return each texel unchanged.
  ExpectImage(Read(copy), MakeImage(w, h, Checker), 0, "screen-quad-copy");
}

TEST_F(GlDeviceTest, SwapHandsTheFrontBufferToThePresentTarget) {
  D3DSurface* target = Target(8, 8);
  // Three textures take turns as the front buffer; the fourth frame comes back to the first one,
  // so a texture already presented is resolved into and shown again.
  D3DBaseTexture* fronts[3] = {Texture(8, 8), Texture(8, 8), Texture(8, 8)};
  D3DDevice_SetRenderTarget(d_, 0, target);
  const uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  for (int frame = 0; frame < 4; ++frame) {
    D3DDevice_Clear(d_, 0, nullptr, kClearTarget, colours[frame % 3], 1.0f, 0, 0);
    D3DDevice_Resolve(d_, kResolveClearColour, nullptr, fronts[frame % 3], nullptr, 0, 0, nullptr,
                      1.0f, 0xFF, nullptr);
    D3DDevice_BlockUntilIdle(d_);
    D3DDevice_Swap(d_, fronts[frame % 3], nullptr);
    // The presented frame is read only after this wait, as the swap's work may still be pending
    // before it.
    D3DDevice_BlockUntilIdle(d_);
    const RgbaImage shown = present_.LastFrame();
    EXPECT_EQ(present_.FrameCount(), static_cast<uint64_t>(frame + 1));
    EXPECT_EQ(present_.LastTexture(), fronts[frame % 3]);
    EXPECT_EQ(shown.ArgbAt(4, 4), colours[frame % 3]) << frame;
  }
}

// A frame stepped without drawing (SetDrawing(false)) leaves its clears, resolves and draws out
// and presents no picture, yet what it uploads is there for the next frame that draws.
TEST_F(GlDeviceTest, AFrameSteppedWithoutDrawingKeepsItsUploadsAndPresentsNoPicture) {
  const uint32_t side = 8;
  D3DSurface* target = Target(side, side);
  D3DBaseTexture* fronts[2] = {Texture(side, side), Texture(side, side)};
  D3DBaseTexture* source = Texture(side, side, kFormatARGB8Swapped);
  D3DDevice_SetRenderTarget(d_, 0, target);
  D3DDevice_SetDepthStencilSurface(d_, nullptr);
  // The same calls are used with drawing on and off, so any difference in the outcome comes from
  // SetDrawing alone.
  const auto clearAndSwap = [&](uint32_t colour, D3DBaseTexture* front) {
    D3DDevice_Clear(d_, 0, nullptr, kClearTarget, colour, 1.0f, 0, 0);
    D3DDevice_Resolve(d_, kResolveClearColour, nullptr, front, nullptr, 0, 0, nullptr, 1.0f, 0,
                      nullptr);
    D3DDevice_Swap(d_, front, nullptr);
    D3DDevice_BlockUntilIdle(d_);
  };
  // A normal blue frame sets the baseline: the skipped frame below targets the same texture with
  // red, and blue must still be there afterwards.
  clearAndSwap(0xFF0000FFu, fronts[0]);
  ASSERT_EQ(present_.LastFrame().ArgbAt(4, 4), 0xFF0000FFu);

  device_->SetDrawing(false);
  // The upload happens while drawing is off and is not repeated later, so the final image can only
  // match if this frame kept it.
  FillTexture(d_, source, Checker);
  clearAndSwap(0xFFFF0000u, fronts[0]);
  EXPECT_EQ(present_.FrameCount(), 2u) << "the frame is presented, as the game swapped it";
  EXPECT_EQ(present_.LastFrame().width, 0u) << "with no picture";
  EXPECT_EQ(Read(fronts[0]).ArgbAt(4, 4), 0xFF0000FFu) << "its clear and resolve left out";

  device_->SetDrawing(true);
  UsePointCopyOf(source);
  DrawScreenQuad(static_cast<float>(side), static_cast<float>(side));
  // The drawn frame goes to the second texture, which no earlier frame has filled.
  D3DDevice_Resolve(d_, kResolveClearColour, nullptr, fronts[1], nullptr, 0, 0, nullptr, 1.0f, 0,
                    nullptr);
  D3DDevice_Swap(d_, fronts[1], nullptr);
  D3DDevice_BlockUntilIdle(d_);
  EXPECT_EQ(present_.FrameCount(), 3u);
  ExpectImage(present_.LastFrame(), MakeImage(side, side, Checker), 0, "drawn-after-stepped");
}

TEST_F(GlDeviceTest, DepthOnlyPassDrawsOverItsWholeSurface) {
  // A small colour pass first leaves an 8 x 8 viewport behind.
  D3DDevice_SetRenderTarget(d_, 0, Target(8, 8));
  D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0, 1.0f, 0, 0);
  // The depth-only pass, as the shadow map makes it: no colour target, a wider depth surface.
  D3DSurface* depth = Target(32, 8, kFormatD24S8);
  // With the colour target gone, binding the depth surface next moves the viewport from 8 x 8 to
  // 32 x 8.
  D3DDevice_SetRenderTarget(d_, 0, nullptr);
  D3DDevice_SetDepthStencilSurface(d_, depth);
  D3DDevice_Clear(d_, 0, nullptr, kClearZBuffer | kClearStencil, 0, 1.0f, 0, 0);
  // Two screen-covering triangles (x, y, z, w, u, v): at depth 0.5, then at 0.75.
  const float cover[2][18] = {
      {-1, 1, 0.5f, 1, 0, 0, 3, 1, 0.5f, 1, 0, 0, -1, -3, 0.5f, 1, 0, 0},
      {-1, 1, 0.75f, 1, 0, 0, 3, 1, 0.75f, 1, 0, 0, -1, -3, 0.75f, 1, 0, 0}};
  // Each triangle has three vertices of six floats, 24 bytes apiece, which is the stride set
  // below. Corners at (-1, 1), (3, 1) and (-1, -3) cover the whole clip square from -1 to 1.
  D3DVertexBuffer* vb = VertexBuffer(cover, sizeof(cover));
  UseFlatColour({1, 1, 1, 1});
  D3DDevice_SetRenderState_CullMode(d_, kCullNone);
  // 0.5 passes against the cleared 1.0 and is stored, wherever the viewport lets the triangle
  // reach.
  D3DDevice_SetRenderState_ZFunc(d_, kCmpLessEqual);
  D3DDevice_SetStreamSource(d_, 0, vb, 0, 24);
  D3DDevice_DrawVertices(d_, kTriangleList, 0, 3);

  // Seen through a colour pass over the same depth: the farther triangle shows wherever the
  // depth pass left the cleared depth.
  D3DSurface* colour = Target(32, 8);
  D3DDevice_SetRenderTarget(d_, 0, colour);
  D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0, 1.0f, 0, 0);
  // The second pass only probes the depth: it writes none, and with a strict test 0.75 passes
  // against 1.0 but fails against 0.5. A pixel that stays 0 was therefore reached by the first
  // pass.
  D3DDevice_SetRenderState_ZWriteEnable(d_, 0);
  D3DDevice_SetRenderState_ZFunc(d_, kCmpLess);
  // Starts at vertex 3, the triangle at depth 0.75.
  D3DDevice_DrawVertices(d_, kTriangleList, 3, 3);
  D3DDevice_SetStreamSource(d_, 0, nullptr, 0, 0);
  const RgbaImage shown = Read(colour);
  uint32_t reached = 0;
  // Walks along row 4 to the first white pixel. Had the depth pass kept the 8 x 8 viewport,
  // columns 8 and up would be white and the count would stop at 8.
  while (reached < 32 && shown.ArgbAt(reached, 4) == 0u) {
    ++reached;
  }
  EXPECT_EQ(reached, 32u) << "the depth pass stopped at this column";
}

}  // namespace
}  // namespace loom::gpu
