// The call tape: a frame captured with everything its calls carry, replayed on its own device
// and on a fresh one, as a log and as pixels, whatever the caller changed after the capture.
#include "runtime/gpu/call_tape.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/runtime/gpu/gl_fixture.h"

namespace loom::gpu {
namespace {

constexpr uint32_t kWidth = 32;
constexpr uint32_t kHeight = 16;
constexpr uint32_t kQuadStride = 24;  // FLOAT4 position in pixels, FLOAT2 coordinate

// A quad over [x0, x1) x [y0, y1) in pixels, texture coordinates over the whole texture.
std::array<float, 24> Quad(float x0, float y0, float x1, float y1) {
  return {x0, y0, 0, 1, 0, 0, x1, y0, 0, 1, 1, 0, x1, y1, 0, 1, 1, 1, x0, y1, 0, 1, 0, 1};
}

// What one frame draws with, made before the capture. The caller's arrays are the ones a
// test changes afterwards.
struct TapeScene {
  D3DSurface* target = nullptr;
  D3DBaseTexture* picture = nullptr;
  D3DBaseTexture* checker = nullptr;
  D3DVertexDeclaration* declaration = nullptr;
  D3DVertexShader* vs = nullptr;
  D3DPixelShader* textured = nullptr;
  D3DPixelShader* flat = nullptr;
  D3DVertexBuffer* staticQuad = nullptr;   // the device's, written once
  D3DVertexBuffer* dynamicQuad = nullptr;  // the device's, written in the frame
  D3DVertexBuffer callerQuad;              // a header over the caller's memory
  std::array<float, 24> callerMemory{};
  std::array<float, 4> flatColour{};
  std::array<float, 4> inlineColour{};
  std::array<float, 24> dynamicVertices{};
  std::array<float, 24> inlineVertices{};
  std::array<uint32_t, 64> checkerTexels{};
};

void WriteChecker(D3DDevice& d, TapeScene& s) {
  D3DLockedRect rect;
  ASSERT_TRUE(d.LockRect(s.checker, 0, &rect, 0));
  for (uint32_t y = 0; y < 8; ++y) {
    std::memcpy(static_cast<uint8_t*>(rect.bits) + y * rect.pitch, &s.checkerTexels[y * 8], 32);
  }
  d.UnlockRect(s.checker, 0);
}

void MakeScene(D3DDevice& d, TapeScene& s) {
  D3DSurfaceParameters params;
  s.target = d.CreateSurface(kWidth, kHeight, kFormatARGB8, 0, &params);
  s.picture = d.CreateTexture(kWidth, kHeight, 1, 1, 0, kFormatARGB8, 0, kResourceTypeTexture);
  s.checker = d.CreateTexture(8, 8, 1, 1, 0, kFormatARGB8Swapped, 0, kResourceTypeTexture);
  for (uint32_t i = 0; i < 64; ++i) {
    s.checkerTexels[i] = (i + i / 8) % 2 != 0 ? 0xFFFF8000u : 0xFF0040C0u;
  }
  WriteChecker(d, s);
  const D3DVertexElement elements[] = {{0, 0, kDeclFloat4, 0, kUsagePosition, 0, 0},
                                       {0, 16, kDeclFloat2, 0, kUsageTexCoord, 0, 0},
                                       kDeclEnd};
  s.declaration = d.CreateVertexDeclaration(elements);
  const auto vsCode = BuildHostShaderContainer(ShaderStage::kVertex, kProbeScreenVertex);
  const auto texturedCode = BuildHostShaderContainer(ShaderStage::kPixel, kProbeTexturedCopyPixel);
  const auto flatCode = BuildHostShaderContainer(ShaderStage::kPixel, kProbeFlatColourPixel);
  s.vs = d.CreateVertexShader(vsCode.data(), vsCode.size());
  s.textured = d.CreatePixelShader(texturedCode.data(), texturedCode.size());
  s.flat = d.CreatePixelShader(flatCode.data(), flatCode.size());
  const auto left = Quad(0, 0, 8, 16);
  s.staticQuad = d.CreateVertexBuffer(sizeof(left), 0, 0);
  std::memcpy(d.LockVertexBuffer(s.staticQuad, 0, 0, 0), left.data(), sizeof(left));
  d.UnlockVertexBuffer(s.staticQuad);
  s.dynamicQuad = d.CreateVertexBuffer(sizeof(left), 0, 0);
  s.callerMemory = Quad(8, 0, 16, 16);
  XGSetVertexBufferHeader(sizeof(s.callerMemory), 0, 0, 0, &s.callerQuad);
  XGOffsetResourceAddress(&s.callerQuad, s.callerMemory.data());
  s.dynamicVertices = Quad(16, 0, 24, 16);
  s.inlineVertices = Quad(24, 0, 32, 8);
  s.flatColour = {1.0f, 0.0f, 1.0f, 1.0f};
  s.inlineColour = {0.0f, 1.0f, 0.0f, 1.0f};
}

// The frame: a textured quad from a device buffer, a flat one from the caller's memory, one
// from a buffer written now, one drawn inline, then the picture resolved and presented.
void DrawFrame(D3DDevice& d, TapeScene& s) {
  d.SetRenderTarget(0, s.target);
  d.Clear(0, nullptr, kClearTarget, 0xFF202020u, 1.0f, 0);
  d.SetRenderState(RS::kViewportEnable, 0);
  d.SetRenderState(RS::kZEnable, 0);
  d.SetRenderState(RS::kHalfPixelOffset, 1);
  d.SetVertexDeclaration(s.declaration);
  d.SetVertexShader(s.vs);
  d.SetPixelShader(s.textured);
  d.SetTexture(0, s.checker);
  d.SetSamplerState(0, SS::kMinFilter, 0);
  d.SetSamplerState(0, SS::kMagFilter, 0);
  d.SetStreamSource(0, s.staticQuad, 0, kQuadStride);
  d.DrawVertices(kQuadList, 0, 4);
  d.SetPixelShader(s.flat);
  d.SetPixelShaderConstantF(0, s.flatColour.data(), 1);
  d.SetStreamSource(0, &s.callerQuad, 0, kQuadStride);
  d.DrawVertices(kQuadList, 0, 4);
  std::memcpy(d.LockVertexBuffer(s.dynamicQuad, 0, 0, 0), s.dynamicVertices.data(),
              sizeof(s.dynamicVertices));
  d.UnlockVertexBuffer(s.dynamicQuad);
  d.SetStreamSource(0, s.dynamicQuad, 0, kQuadStride);
  d.DrawVertices(kQuadList, 0, 4);
  d.SetPixelShaderConstantF(0, s.inlineColour.data(), 1);
  void* space = d.BeginVertices(kQuadList, 4, kQuadStride);
  ASSERT_NE(space, nullptr);
  std::memcpy(space, s.inlineVertices.data(), sizeof(s.inlineVertices));
  d.EndVertices();
  const float clearColour[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  d.Resolve(kResolveClearColour, nullptr, s.picture, nullptr, 0, 0, clearColour, 1.0f, 0, nullptr);
  d.Swap(s.picture, nullptr);
}

// Everything the caller and the device's own memory held, changed after the capture.
void ChangeEverything(D3DDevice& d, TapeScene& s) {
  s.flatColour = {0.0f, 0.0f, 0.0f, 1.0f};
  s.inlineColour = {1.0f, 1.0f, 1.0f, 1.0f};
  s.callerMemory = Quad(0, 0, 32, 16);
  s.dynamicVertices = Quad(0, 0, 4, 4);
  s.inlineVertices = Quad(0, 8, 32, 16);
  s.checkerTexels.fill(0xFF00FF00u);
  WriteChecker(d, s);
  const auto whole = Quad(0, 0, 32, 16);
  std::memcpy(d.LockVertexBuffer(s.staticQuad, 0, 0, 0), whole.data(), sizeof(whole));
  d.UnlockVertexBuffer(s.staticQuad);
}

std::unique_ptr<D3DDevice> NullDevice() {
  DeviceConfig config;
  config.backend = CreateNullBackend();
  return CreateDevice(std::move(config));
}

TEST(CallTape, HoldsTheCallsTheLogHolds) {
  auto device = NullDevice();
  TapeScene scene;
  MakeScene(*device, scene);
  device->log().Clear();
  CallTape tape;
  device->StartTape(tape);
  DrawFrame(*device, scene);
  device->StopTape();
  const auto logged = device->log().Snapshot();
  const auto taped = tape.Calls();
  ASSERT_EQ(taped.size(), logged.size());
  for (size_t i = 0; i < taped.size(); ++i) {
    EXPECT_EQ(taped[i].ToString(), logged[i].ToString()) << i;
  }
  // Nothing after the stop goes on the tape.
  device->SetRenderState(RS::kZEnable, 1);
  EXPECT_EQ(tape.size(), logged.size());
  // A tape that goes while it records takes itself off the device.
  {
    CallTape brief;
    device->StartTape(brief);
    device->SetRenderState(RS::kZEnable, 0);
  }
  device->SetRenderState(RS::kZEnable, 1);
  EXPECT_FALSE(device->taping());
}

TEST(CallTape, ReplayOnAFreshDeviceGivesTheSameLogAndState) {
  auto device = NullDevice();
  TapeScene scene;
  MakeScene(*device, scene);
  CallTape tape;
  device->StartTape(tape);
  DrawFrame(*device, scene);
  device->StopTape();
  ChangeEverything(*device, scene);

  auto fresh = NullDevice();
  TapePlayer player(*fresh, tape);
  fresh->log().Clear();  // what the player made to stand for the scene
  player.Play();
  const auto replayed = fresh->log().Snapshot();
  const auto captured = tape.Calls();
  ASSERT_EQ(replayed.size(), captured.size());
  const auto map = [&player](uint64_t a) { return player.Map(a); };
  for (size_t i = 0; i < captured.size(); ++i) {
    EXPECT_EQ(ComparableCall(replayed[i]).ToString(), ComparableCall(captured[i], map).ToString())
        << i;
  }
  // The constants are the ones of the capture, not the caller's arrays of now.
  EXPECT_EQ(fresh->state().pixelConstants[1], 1.0f);  // the inline quad's green
  EXPECT_EQ(fresh->state().pixelConstants[0], 0.0f);
  EXPECT_EQ(fresh->state().RenderState(RS::kHalfPixelOffset), 1u);
  EXPECT_EQ(fresh->swapCount(), 1u);
  // The fresh device's stand-ins hold the memory as the frame left it.
  auto* dynamicQuad = reinterpret_cast<D3DVertexBuffer*>(
      player.Map(reinterpret_cast<uintptr_t>(scene.dynamicQuad)));
  ASSERT_NE(dynamicQuad, nullptr);
  ASSERT_NE(dynamicQuad, scene.dynamicQuad);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(dynamicQuad->baseAddress),
                        Quad(16, 0, 24, 16).data(), kQuadStride * 4),
            0);
}

TEST(CallTape, LocksKeepTheirFaceLevelAndRange) {
  auto device = NullDevice();
  D3DBaseTexture* cube =
      device->CreateTexture(4, 4, 1, 2, 0, kFormatARGB8, 0, kResourceTypeCubeTexture);
  D3DBaseTexture* volume =
      device->CreateTexture(4, 4, 4, 2, 0, kFormatARGB8, 0, kResourceTypeVolumeTexture);
  D3DIndexBuffer* indices = device->CreateIndexBuffer(64, 0, kIndex16, 0);
  CallTape tape;
  device->StartTape(tape);
  D3DLockedRect rect;
  ASSERT_TRUE(device->LockRect(cube, 1, &rect, 0, 3));
  std::memset(rect.bits, 0xC3, 4 * 2 * 2);
  device->UnlockRect(cube, 1);
  D3DLockedBox box;
  ASSERT_TRUE(device->LockBox(static_cast<D3DVolumeTexture*>(volume), 1, &box, 0));
  std::memset(box.bits, 0x5A, 4 * 2 * 2 * 2);
  device->UnlockBox(static_cast<D3DVolumeTexture*>(volume), 1);
  auto* words = static_cast<uint16_t*>(device->LockIndexBuffer(indices, 16, 8, 0));
  ASSERT_NE(words, nullptr);
  words[0] = 7;
  words[3] = 9;
  device->StopTape();  // the index buffer is still locked: what it holds now is kept

  auto fresh = NullDevice();
  TapePlayer player(*fresh, tape);
  player.Play();
  auto* cube2 = reinterpret_cast<D3DBaseTexture*>(player.Map(reinterpret_cast<uintptr_t>(cube)));
  auto* volume2 =
      reinterpret_cast<D3DBaseTexture*>(player.Map(reinterpret_cast<uintptr_t>(volume)));
  auto* indices2 =
      reinterpret_cast<D3DIndexBuffer*>(player.Map(reinterpret_cast<uintptr_t>(indices)));
  ASSERT_TRUE(cube2 && volume2 && indices2);
  const auto* cubeBytes = reinterpret_cast<const uint8_t*>(cube2->baseAddress);
  const size_t face = TextureLevelOffset(*cube2, cube2->levels);
  const size_t level1 = TextureLevelOffset(*cube2, 1);
  EXPECT_EQ(cubeBytes[3 * face + level1], 0xC3);
  EXPECT_EQ(cubeBytes[3 * face + level1 + 15], 0xC3);
  EXPECT_EQ(cubeBytes[2 * face + level1], 0x00);  // another face
  EXPECT_EQ(cubeBytes[3 * face], 0x00);           // another level
  const auto* volumeBytes = reinterpret_cast<const uint8_t*>(volume2->baseAddress);
  EXPECT_EQ(volumeBytes[TextureLevelOffset(*volume2, 1) + 31], 0x5A);
  EXPECT_EQ(volumeBytes[0], 0x00);
  const auto* indexWords = reinterpret_cast<const uint16_t*>(indices2->baseAddress);
  EXPECT_EQ(indexWords[8], 7u);
  EXPECT_EQ(indexWords[11], 9u);
  EXPECT_EQ(indexWords[7], 0u);
}

// Texture headers the caller placed: one over its own memory is replayed from the tape's copy,
// one over a device texture's memory (a view of it) over that texture on the player's device.
TEST(CallTape, CallerTexturesStandOverTheirCopyOrTheTextureTheyView) {
  auto device = NullDevice();
  D3DBaseTexture* viewed =
      device->CreateTexture(8, 8, 1, 1, 0, kFormatARGB8, 0, kResourceTypeTexture);
  D3DTexture view;
  XGSetTextureHeader(8, 8, 1, 0, kFormatARGB8Swapped, 0, 0, 0, 0, &view, nullptr, nullptr);
  XGOffsetBaseTextureAddress(&view, viewed->baseAddress, 0);
  std::vector<uint32_t> own(16, 0xFF112233u);
  D3DTexture header;
  XGSetTextureHeader(4, 4, 1, 0, kFormatARGB8Swapped, 0, 0, 0, 0, &header, nullptr, nullptr);
  XGOffsetBaseTextureAddress(&header, reinterpret_cast<uintptr_t>(own.data()), 0);
  CallTape tape;
  device->StartTape(tape);
  device->SetTexture(0, &view);
  device->SetTexture(1, &header);
  device->StopTape();
  own.assign(16, 0);

  for (const bool sameDevice : {true, false}) {
    SCOPED_TRACE(sameDevice ? "the capturing device" : "a fresh device");
    auto fresh = sameDevice ? nullptr : NullDevice();
    D3DDevice& target = sameDevice ? *device : *fresh;
    TapePlayer player(target, tape);
    player.Play();
    auto* viewedThere =
        reinterpret_cast<D3DBaseTexture*>(player.Map(reinterpret_cast<uintptr_t>(viewed)));
    const D3DBaseTexture* viewThere = target.state().textures[0];
    const D3DBaseTexture* headerThere = target.state().textures[1];
    ASSERT_TRUE(viewedThere && viewThere && headerThere);
    EXPECT_EQ(viewedThere == viewed, sameDevice);
    EXPECT_NE(viewThere, &view);
    EXPECT_EQ(viewThere->baseAddress, viewedThere->baseAddress);
    EXPECT_EQ(viewThere->format, kFormatARGB8Swapped);
    EXPECT_NE(headerThere->baseAddress, reinterpret_cast<uintptr_t>(own.data()));
    uint32_t texel = 0;
    std::memcpy(&texel, reinterpret_cast<const void*>(headerThere->baseAddress + 60), 4);
    EXPECT_EQ(texel, 0xFF112233u);
  }
}

// An object the frame makes itself is made again by every replay, and the calls after its
// create name the new one.
TEST(CallTape, ObjectsMadeOnTheTapeAreMadeAgainByEachReplay) {
  auto device = NullDevice();
  CallTape tape;
  device->StartTape(tape);
  D3DVertexBuffer* made = device->CreateVertexBuffer(64, 0, 0);
  std::memset(device->LockVertexBuffer(made, 0, 0, 0), 0x7E, 64);
  device->UnlockVertexBuffer(made);
  device->SetStreamSource(0, made, 0, 16);
  device->StopTape();
  TapePlayer player(*device, tape);
  for (int play = 0; play < 2; ++play) {
    player.Play();
    const D3DVertexBuffer* now = device->state().streamSource;
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, made);
    EXPECT_EQ(player.Map(reinterpret_cast<uintptr_t>(made)), reinterpret_cast<uintptr_t>(now));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(now->baseAddress)[63], 0x7E);
  }
}

class CallTapeGl : public testing::GlDeviceTest {};

TEST_F(CallTapeGl, ReplayDrawsTheCapturedPicture) {
  TapeScene scene;
  MakeScene(*device_, scene);
  CallTape tape;
  device_->StartTape(tape);
  DrawFrame(*device_, scene);
  device_->StopTape();
  const RgbaImage captured = Read(scene.picture);
  // The four quads and the clear are all there.
  EXPECT_EQ(captured.ArgbAt(0, 0), 0xFF0040C0u);  // checker
  EXPECT_EQ(captured.ArgbAt(1, 0), 0xFFFF8000u);
  EXPECT_EQ(captured.ArgbAt(12, 8), 0xFFFF00FFu);   // flat colour from the caller's memory
  EXPECT_EQ(captured.ArgbAt(28, 4), 0xFF00FF00u);   // inline
  EXPECT_EQ(captured.ArgbAt(28, 12), 0xFF202020u);  // clear
  EXPECT_EQ(Read(scene.target).ArgbAt(28, 12), 0xFF0000FFu);  // the resolve's clear

  ChangeEverything(*device_, scene);
  DrawFrame(*device_, scene);
  EXPECT_NE(Read(scene.picture).rgba, captured.rgba);  // the change shows when drawn anew

  ReplayTape(*device_, tape);
  ExpectImage(Read(scene.picture), captured, 0, "tape-same-device");

  // A device of its own draws the same from the tape alone.
  auto programs = std::make_shared<HostProgramLibrary>();
  HeadlessPresentTarget present;
  auto backend =
      gl::CreateGlBackend([] { return gl::CreateSurfacelessContext(); }, &present, programs);
  ASSERT_NE(backend, nullptr);
  DeviceConfig config;
  config.backend = std::move(backend);
  config.programs = programs;
  auto fresh = CreateDevice(std::move(config));
  {
    TapePlayer player(*fresh, tape);
    player.Play();
    auto* picture =
        reinterpret_cast<D3DBaseTexture*>(player.Map(reinterpret_cast<uintptr_t>(scene.picture)));
    ExpectImage(fresh->ReadPixels(picture), captured, 0, "tape-fresh-device");
  }
}

}  // namespace
}  // namespace loom::gpu
