// Points on the GL back end: point lists from buffers and inline vertices, and the sprite
// coordinates a point-sprite pixel shader reads.
#include <cstring>
#include <string>

#include "tests/runtime/gpu/gl_fixture.h"

namespace loom::gpu {
namespace {

using testing::GlDeviceTest;
using testing::MakeImage;

constexpr uint32_t kSizedPointVertex = 0x7E570010u;
constexpr uint32_t kPointCoordPixel = 0x7E570011u;

// The fireworks' point-sprite vertex: position, colour, size; 20 bytes.
struct SpriteVertex {
  // The offsets 0, 12 and 16 are repeated in the declaration built in SetUp, and sizeof serves as
  // the stride. Reordering or adding a field means changing the declaration too.
  float x, y, z;
  uint32_t colour;
  float size;
};

// Sets up the state the point tests share: target, declaration, sized-point vertex program, pixel
// offset and depth test. A test chooses the pixel shader and how the vertex is supplied.
class GlPointsTest : public GlDeviceTest {
 protected:
  void SetUp() override {
    GlDeviceTest::SetUp();
    // No device means nothing to set up, and the calls below need one.
    if (d_ == nullptr) {
      return;
    }
    // Passes the vertex's size on to oPts and ignores its colour, so what appears depends on the
    // pixel shader alone.
    device_->programs().Add(kSizedPointVertex, ShaderStage::kVertex,
                            "void main() {\n"
                            "  oPos = vec4(IN_POSITION0.xyz, 1.0);\n"
                            "  oPts = IN_PSIZE0.x;\n"
                            "}\n");
    device_->programs().Add(kPointCoordPixel, ShaderStage::kPixel,
                            "void main() { oC0 = vec4(gl_PointCoord, 0.0, 1.0); }\n");
    target_ = Target(8, 8);
    D3DDevice_SetRenderTarget(d_, 0, target_);
    D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0, 1.0f, 0, 0);
    const D3DVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0, 0},
                                         {0, 12, kDeclColour, 0, kUsageColour, 0, 0},
                                         {0, 16, kDeclFloat1, 0, kUsagePointSize, 0, 0},
                                         kDeclEnd};
    D3DDevice_SetVertexDeclaration(d_, D3DDevice_CreateVertexDeclaration(d_, elements));
    D3DDevice_SetVertexShader(d_, VertexShader(kSizedPointVertex));
    // No half-pixel move: a 4-pixel point at the centre covers columns and rows 2 to 5.
    D3DDevice_SetRenderState_HalfPixelOffset(d_, 1);
    // With the depth test off, depth values cannot hide a point.
    D3DDevice_SetRenderState_ZEnable(d_, 0);
  }

  D3DSurface* target_ = nullptr;
  // Clip position (0, 0) falls at 4.0 on the 8-pixel target, so a size of 4 spans 2.0 to 6.0 in
  // both directions.
  const SpriteVertex centre_ = {0.0f, 0.0f, 0.5f, 0xFFFFFFFFu, 4.0f};
};

TEST_F(GlPointsTest, PointListsCoverTheirPixels) {
  const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  D3DDevice_SetPixelShaderConstantF(d_, 0, green, 1);
  D3DDevice_SetPixelShader(d_, PixelShader(kProbeFlatColourPixel));
  D3DVertexBuffer* buffer = VertexBuffer(&centre_, sizeof(centre_));

  // The whole image is compared, so a pixel too many fails as surely as a missing one.
  const RgbaImage covered = MakeImage(8, 8, [](uint32_t x, uint32_t y) {
    return x >= 2 && x <= 5 && y >= 2 && y <= 5 ? 0xFF00FF00u : 0u;
  });
  const struct {
    const char* name;
    bool inlineVertices;
  } cases[] = {{"from a vertex buffer", false}, {"inline", true}};
  for (const auto& c : cases) {
    // Both cases expect the same picture, so without this clear the second could pass on the first
    // one's pixels.
    D3DDevice_Clear(d_, 0, nullptr, kClearTarget, 0, 1.0f, 0, 0);
    if (c.inlineVertices) {
      // BeginVertices hands out space for the vertices, and EndVertices draws them. The copy must
      // therefore come between the two calls.
      void* space = D3DDevice_BeginVertices(d_, kPointList, 1, sizeof(SpriteVertex));
      ASSERT_NE(space, nullptr);
      std::memcpy(space, &centre_, sizeof(centre_));
      D3DDevice_EndVertices(d_);
    } else {
      D3DDevice_SetStreamSource(d_, 0, buffer, 0, sizeof(SpriteVertex));
      D3DDevice_DrawVertices(d_, kPointList, 0, 1);
      // Unbinding the buffer means the inline case cannot draw from it by accident.
      D3DDevice_SetStreamSource(d_, 0, nullptr, 0, 0);
    }
    ExpectImage(Read(target_), covered, 0, std::string("point-list ") + c.name);
  }
}

TEST_F(GlPointsTest, SpriteCoordinatesStartAtTheTopLeft) {
  D3DDevice_SetRenderState_PointSpriteEnable(d_, 1);
  D3DDevice_SetPixelShader(d_, PixelShader(kPointCoordPixel));
  void* space = D3DDevice_BeginVertices(d_, kPointList, 1, sizeof(SpriteVertex));
  ASSERT_NE(space, nullptr);
  std::memcpy(space, &centre_, sizeof(centre_));
  D3DDevice_EndVertices(d_);
  const RgbaImage shown = Read(target_);
  // Texel centres of a 4-pixel sprite sit at 1/8, 3/8, 5/8 and 7/8 of it.
  const struct {
    // Pixel 2 has its centre at 2.5, which is 0.5 into a sprite that starts at 2: 0.5 / 4 * 255 is
    // about 32. Pixel 5 gives 3.5 / 4 * 255, about 223. That (2, 5) has the large t shows t
    // growing downwards.
    uint32_t x, y;
    int s, t;  // expected coordinates x 255
  } probes[] = {{2, 2, 32, 32}, {5, 2, 223, 32}, {2, 5, 32, 223}, {5, 5, 223, 223}};
  for (const auto& p : probes) {
    const uint32_t got = shown.ArgbAt(p.x, p.y);
    // The shader put s in red and t in green.
    EXPECT_NEAR(static_cast<int>((got >> 16) & 0xFF), p.s, 2) << p.x << "," << p.y;
    EXPECT_NEAR(static_cast<int>((got >> 8) & 0xFF), p.t, 2) << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace loom::gpu
