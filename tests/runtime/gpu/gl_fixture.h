// A device on the GL back end for tests, headless; cases skip when no GL 4.5 context exists.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/gl/gl_backend.h"
#include "runtime/gpu/headless_present.h"
#include "runtime/image/image_file.h"

namespace loom::gpu::testing {

// Gives each test a device on the GL back end and short helpers for creating resources, setting up
// draws and comparing images. SetUp builds the back end around present_, moves it into the device
// and keeps d_ as a shorthand for the calls. A draw takes two steps: UseFlatColour or
// UsePointCopyOf binds the layout and shaders, then DrawScreenQuad or the test's own draw call
// supplies the vertices. Read or present_ returns the pixels, and ExpectImage holds them against
// an image such as MakeImage computes.
class GlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The back end and the device configuration share this one library, so both sides look
    // programs up in the same place.
    auto programs = std::make_shared<HostProgramLibrary>();
    auto backend =
        gl::CreateGlBackend([] { return gl::CreateSurfacelessContext(); }, &present_, programs);
    // A skip in SetUp keeps the test body from running, so tests may use d_ without a check.
    // TearDown still runs then and resets an empty pointer, which does nothing.
    if (!backend) {
      GTEST_SKIP() << "no OpenGL 4.5 core context (EGL surfaceless) on this machine";
    }
    DeviceConfig config;
    config.backend = std::move(backend);
    config.programs = programs;
    device_ = CreateDevice(std::move(config));
    // Does not own the device; it is valid only until TearDown destroys it.
    d_ = device_.get();
  }
  void TearDown() override { device_.reset(); }

  D3DSurface* Target(uint32_t w, uint32_t h, uint32_t format = kFormatARGB8,
                     uint32_t multiSample = 0) {
    D3DSurfaceParameters params;
    return D3DDevice_CreateSurface(d_, w, h, format, multiSample, &params);
  }
  D3DBaseTexture* Texture(uint32_t w, uint32_t h, uint32_t format = kFormatARGB8) {
    return D3DDevice_CreateTexture(d_, w, h, 1, 1, 0, format, 0, kResourceTypeTexture);
  }
  // A square texture of one ARGB word in the loader's byte order.
  D3DBaseTexture* UniformTexture(uint32_t side, uint32_t argb) {
    // The swapped format matches the order in which the words are written here, so `argb` needs no
    // byte swap first.
    D3DBaseTexture* t = Texture(side, side, kFormatARGB8Swapped);
    D3DLockedRect rect;
    D3DTexture_LockRect(t, 0, &rect, nullptr, 0);
    for (uint32_t y = 0; y < side; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(rect.bits) + y * rect.pitch);
      for (uint32_t x = 0; x < side; ++x) row[x] = argb;
    }
    D3DTexture_UnlockRect(t, 0);
    return t;
  }
  D3DVertexShader* VertexShader(uint32_t program) {
    // The container is a local that ends with this call, while the returned shader is used by
    // later draws.
    const auto code = BuildHostShaderContainer(ShaderStage::kVertex, program);
    return D3DDevice_CreateVertexShader(d_, code.data());
  }
  D3DPixelShader* PixelShader(uint32_t program) {
    const auto code = BuildHostShaderContainer(ShaderStage::kPixel, program);
    return D3DDevice_CreatePixelShader(d_, code.data());
  }
  // POSITION FLOAT4 at 0, TEXCOORD0 FLOAT2 at 16: the full-screen quad layout.
  D3DVertexDeclaration* QuadDeclaration() {
    // Four floats take 16 bytes, so the texture coordinates start at 16 and a vertex is 24 bytes
    // long. The vertex strides used with this layout have to match.
    const D3DVertexElement elements[] = {{0, 0, kDeclFloat4, 0, kUsagePosition, 0, 0},
                                         {0, 16, kDeclFloat2, 0, kUsageTexCoord, 0, 0},
                                         kDeclEnd};
    return D3DDevice_CreateVertexDeclaration(d_, elements);
  }
  // A buffer holding `bytes` of `data`, unlocked.
  D3DVertexBuffer* VertexBuffer(const void* data, uint32_t bytes) {
    D3DVertexBuffer* vb = D3DDevice_CreateVertexBuffer(d_, bytes, 0, 0);
    // `data` must hold at least `bytes` bytes, as the copy takes the full size of the buffer.
    std::memcpy(D3DVertexBuffer_Lock(vb, 0, 0, 0), data, bytes);
    D3DVertexBuffer_Unlock(vb);
    return vb;
  }
  // Draws in one colour: the quad layout through the probe programs, c0 = `rgba`.
  void UseFlatColour(const float (&rgba)[4]) {
    D3DDevice_SetPixelShaderConstantF(d_, 0, rgba, 1);
    D3DDevice_SetVertexDeclaration(d_, QuadDeclaration());
    D3DDevice_SetVertexShader(d_, VertexShader(kProbeScreenVertex));
    D3DDevice_SetPixelShader(d_, PixelShader(kProbeFlatColourPixel));
  }
  // Draws `source` point-filtered: the quad layout through the probe's textured copy.
  void UsePointCopyOf(D3DBaseTexture* source) {
    D3DDevice_SetVertexDeclaration(d_, QuadDeclaration());
    D3DDevice_SetVertexShader(d_, VertexShader(kProbeScreenVertex));
    D3DDevice_SetPixelShader(d_, PixelShader(kProbeTexturedCopyPixel));
    D3DDevice_SetTexture(d_, 0, source);
    // Point filters for both directions keep neighbouring texels from blending, which an exact
    // comparison depends on.
    D3DDevice_SetSamplerState_MinFilter(d_, 0, kFilterPoint);
    D3DDevice_SetSamplerState_MagFilter(d_, 0, kFilterPoint);
  }
  // The renderer's screen quad: pixels, viewport off, half-pixel offset on.
  void DrawScreenQuad(float width, float height) {
    // With the viewport transform off, positions count as pixels, so a 40 x 24 target is covered
    // by corners from (0, 0) to (40, 24).
    D3DDevice_SetRenderState_ViewportEnable(d_, 0);
    D3DDevice_SetRenderState_ZEnable(d_, 0);
    D3DDevice_SetRenderState_HalfPixelOffset(d_, 1);
    // Room for four vertices of 24 bytes, 96 in all, the size of the array copied in; the vertices
    // must be written before EndVertices.
    auto* v = static_cast<float*>(D3DDevice_BeginVertices(d_, kQuadList, 4, 24));
    ASSERT_NE(v, nullptr);
    // The corners go round the edge: top left, top right, bottom right, bottom left. Texture
    // coordinates run from 0 to 1 along with them, so at equal sizes one texel falls on one pixel.
    const float quad[24] = {0,     0,      0, 1, 0, 0, width, 0,      0, 1, 1, 0,
                            width, height, 0, 1, 1, 1, 0,     height, 0, 1, 0, 1};
    std::memcpy(v, quad, sizeof(quad));
    D3DDevice_EndVertices(d_);
    // These are fixed values, not the ones in force before the call: a test that had switched
    // depth testing off finds it on again after the quad.
    D3DDevice_SetRenderState_ViewportEnable(d_, 1);
    D3DDevice_SetRenderState_ZEnable(d_, 1);
    D3DDevice_SetRenderState_HalfPixelOffset(d_, 0);
  }
  RgbaImage Read(D3DResource* resource) { return device_->ReadPixels(resource); }

  // Compares with a tolerance per channel; on failure writes actual and diff PNGs.
  void ExpectImage(const RgbaImage& actual, const RgbaImage& expected, int tolerance,
                   const std::string& name) {
    // A size mismatch ends the comparison here, because the loop below uses one index for both
    // images.
    ASSERT_EQ(actual.width, expected.width) << name;
    ASSERT_EQ(actual.height, expected.height) << name;
    RgbaImage diff = actual;
    int worst = 0;
    for (size_t i = 0; i < actual.rgba.size(); ++i) {
      const int delta = std::abs(int{actual.rgba[i]} - int{expected.rgba[i]});
      worst = std::max(worst, delta);
      // Differences are scaled by 8 to be visible: 3 becomes 24, and 32 or more is capped at 255.
      // Alpha is written as opaque so the picture can be seen; an alpha difference still counts in
      // `worst`.
      diff.rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(std::min(255, delta * 8));
    }
    if (worst > tolerance) {
      const auto dir = std::filesystem::path(FWK_BINARY_DIR) / "test-images";
      std::filesystem::create_directories(dir);
      image::WritePngFile(dir / (name + "-actual.png"), actual);
      image::WritePngFile(dir / (name + "-expected.png"), expected);
      image::WritePngFile(dir / (name + "-diff.png"), diff);
      // Reported after the files are written, and without ending the test, so later comparisons
      // still run.
      ADD_FAILURE() << name << ": channels differ by up to " << worst << " (tolerance " << tolerance
                    << "); images in " << dir;
    }
  }

  // Declared before device_ because the back end holds a pointer to it: members are destroyed in
  // reverse order, so the target outlives the device.
  HeadlessPresentTarget present_;
  std::unique_ptr<D3DDevice> device_;
  D3DDevice* d_ = nullptr;
};

// Builds an expected image from the same kind of pixel function that fills textures, with rows
// packed and no padding.
inline RgbaImage MakeImage(uint32_t w, uint32_t h, uint32_t (*pixel)(uint32_t x, uint32_t y)) {
  RgbaImage image;
  image.width = w;
  image.height = h;
  // Widened to size_t first, so the product is not computed in 32 bits.
  image.rgba.resize(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t c = pixel(x, y);  // 0xAARRGGBB
      uint8_t* p = &image.rgba[(size_t{y} * w + x) * 4];
      // The word has alpha on top while the image stores R, G, B, A: 0xFF256A21 becomes the bytes
      // 25, 6A, 21, FF.
      p[0] = static_cast<uint8_t>(c >> 16);
      p[1] = static_cast<uint8_t>(c >> 8);
      p[2] = static_cast<uint8_t>(c);
      p[3] = static_cast<uint8_t>(c >> 24);
    }
  }
  return image;
}

}  // namespace loom::gpu::testing
