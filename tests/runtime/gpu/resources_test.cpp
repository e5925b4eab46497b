// Resources of the front end: headers, memory, locks, failures and shader containers.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/gpu/backing.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/texture_format.h"
#include "runtime/memory/endian.h"

namespace loom::gpu {
namespace {

// Checks that the computed size, the allocated size and the locked pitch agree for each kind of
// texture.
TEST(Resources, TextureMemoryIsTightlyPackedAndPageAligned) {
  auto device = CreateDevice(DeviceConfig{});
  struct Case {
    uint32_t w, h, d, levels, format, type;
    size_t size;
    int32_t pitch0;
  };
  // Sizes come from the texels alone. A level count of 0 means a full chain, so 8x4 holds 32 + 8 +
  // 2 + 1 = 43 texels of 4 bytes. DXT5 stores 4x4 blocks of 16 bytes, so 16x16 is 4 rows of 64
  // bytes, 256 in all. The cube counts its six faces of 64 bytes.
  const Case cases[] = {
      {128, 1, 1, 1, kFormatABGR16Linear, kResourceTypeArrayTexture, 1024, 1024},
      {64, 64, 64, 1, kFormatARGB8Linear, kResourceTypeVolumeTexture, 1 << 20, 256},
      {8, 4, 1, 0, kFormatARGB8Swapped, kResourceTypeTexture, (32 + 8 + 2 + 1) * 4, 32},
      {16, 16, 1, 1, kFormatDXT5, kResourceTypeTexture, 256, 64},
      {4, 4, 1, 1, kFormatARGB8, kResourceTypeCubeTexture, 6 * 64, 16},
  };
  for (const Case& c : cases) {
    D3DBaseTexture* t =
        D3DDevice_CreateTexture(device.get(), c.w, c.h, c.d, c.levels, 0, c.format, 0, c.type);
    ASSERT_NE(t, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(TextureDataSize(*t), c.size) << c.w << "x" << c.h;
    // The memory behind it holds every slice and face, not only the first.
    ASSERT_NE(t->backing, nullptr);
    EXPECT_EQ(t->backing->size, c.size) << c.w << "x" << c.h;
    EXPECT_EQ(t->baseAddress % 4096, 0u);
    D3DLockedRect rect;
    ASSERT_TRUE(device->LockRect(t, 0, &rect, 0));
    EXPECT_EQ(rect.pitch, c.pitch0);
    // Locking level 0 hands out the texture's own memory and not a copy.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(rect.bits), t->baseAddress);
    device->UnlockRect(t, 0);
  }
}

TEST(Resources, StencilViewHeaderPointsAtTheDepthTexture) {
  auto device = CreateDevice(DeviceConfig{});
  D3DBaseTexture* depth =
      D3DDevice_CreateTexture(device.get(), 1024, 512, 1, 1, 0, kFormatD24S8, 0, 3);
  ASSERT_NE(depth, nullptr);
  D3DTexture view;
  uint32_t baseSize = 0;
  XGSetTextureHeader(1024, 512, 1, 0, kFormatARGB8Swapped, 0, 0, 0, 1024 * 4, &view, &baseSize,
                     nullptr);
  // The mask loses nothing because texture memory starts on a 4096-byte page, so the view ends up
  // at exactly the depth texture's address.
  XGOffsetBaseTextureAddress(&view, depth->baseAddress & ~uintptr_t{0xFFF}, 0);
  EXPECT_EQ(baseSize, 1024u * 512u * 4u);
  EXPECT_EQ(view.baseAddress, depth->baseAddress);
  // The view only borrows the memory. It has no backing of its own, so the depth texture must
  // outlive its use.
  EXPECT_EQ(view.backing, nullptr);
  // The sizes agree because both formats take 4 bytes per texel.
  EXPECT_EQ(TextureDataSize(view), TextureDataSize(*depth));
}

// A header filled in by the caller must work like a created buffer: locking at offset 28 returns
// the caller's own memory 28 bytes in.
TEST(Resources, VertexBufferHeaderOverOwnMemory) {
  std::vector<uint8_t> memory(280);
  D3DVertexBuffer header;
  XGSetVertexBufferHeader(static_cast<uint32_t>(memory.size()), 0, 0, 0, &header);
  XGOffsetResourceAddress(&header, memory.data());
  EXPECT_EQ(header.baseAddress, reinterpret_cast<uintptr_t>(memory.data()));
  EXPECT_EQ(D3DVertexBuffer_Lock(&header, 28, 0, 0), memory.data() + 28);
}

TEST(Resources, SurfaceSizeIsInEdramTiles) {
  EXPECT_EQ(XGSurfaceSize(1280, 720, kFormatARGB8, 0), 16u * 45u);
  EXPECT_EQ(XGSurfaceSize(1024, 512, kFormatARGB8, 1), 13u * 64u);
  EXPECT_EQ(XGSurfaceSize(512, 256, kFormatARGB8, 2), 13u * 32u);
}

TEST(Resources, PlantedFailuresReachTheCaller) {
  auto device = CreateDevice(DeviceConfig{});
  D3DDevice* d = device.get();
  // A planted failure hits one call of the named kind and is then spent, so each check pairs a
  // null result with a success straight after it.
  device->PlantFailure(CallId::kCreateTexture);
  EXPECT_EQ(D3DDevice_CreateTexture(d, 4, 4, 1, 1, 0, kFormatARGB8, 0, 3), nullptr);
  EXPECT_NE(D3DDevice_CreateTexture(d, 4, 4, 1, 1, 0, kFormatARGB8, 0, 3), nullptr);

  // The count is the number of calls let through before the failing one.
  device->PlantFailure(CallId::kCreateVertexBuffer, 1);  // the second one fails
  EXPECT_NE(D3DDevice_CreateVertexBuffer(d, 64, 0, 0), nullptr);
  D3DVertexBuffer* failed = D3DDevice_CreateVertexBuffer(d, 64, 0, 0);
  EXPECT_EQ(failed, nullptr);
  D3DVertexBuffer* vb = D3DDevice_CreateVertexBuffer(d, 64, 0, 0);
  ASSERT_NE(vb, nullptr);

  device->PlantFailure(CallId::kVertexBufferLock);
  EXPECT_EQ(D3DVertexBuffer_Lock(vb, 0, 0, 0), nullptr);
  EXPECT_NE(D3DVertexBuffer_Lock(vb, 0, 0, 0), nullptr);

  device->PlantFailure(CallId::kBeginVertices);
  EXPECT_EQ(D3DDevice_BeginVertices(d, kQuadList, 4, 24), nullptr);
  EXPECT_NE(D3DDevice_BeginVertices(d, kQuadList, 4, 24), nullptr);
  // Closes the BeginVertices that succeeded; the refused one before it opened nothing to end.
  D3DDevice_EndVertices(d);

  device->PlantFailure(CallId::kCreateVertexDeclaration);
  const D3DVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0, 0}, kDeclEnd};
  EXPECT_EQ(D3DDevice_CreateVertexDeclaration(d, elements), nullptr);

  const auto creates = device->log().Of(CallId::kCreateVertexBuffer);
  // The log counts the failed call as well: success, failure, success.
  ASSERT_EQ(creates.size(), 3u);
  EXPECT_FALSE(creates[0].failed);
  EXPECT_TRUE(creates[1].failed);
}

// Each request has one thing wrong: a zero width, an unknown format, an unknown index format, no
// vertices, too much inline data, an unknown element type.
TEST(Resources, RequestsTheDeviceCannotMeetFail) {
  auto device = CreateDevice(DeviceConfig{});
  D3DDevice* d = device.get();
  EXPECT_EQ(D3DDevice_CreateTexture(d, 0, 4, 1, 1, 0, kFormatARGB8, 0, 3), nullptr);
  EXPECT_EQ(D3DDevice_CreateTexture(d, 4, 4, 1, 1, 0, 0x12345678u, 0, 3), nullptr);
  EXPECT_EQ(D3DDevice_CreateIndexBuffer(d, 64, 0, 99, 0), nullptr);
  EXPECT_EQ(D3DDevice_BeginVertices(d, kQuadList, 0, 24), nullptr);
  // 2^20 vertices of 28 bytes come to 28 MiB, more than BeginVertices hands out at once.
  EXPECT_EQ(D3DDevice_BeginVertices(d, kQuadList, 1u << 20, 28), nullptr);
  const D3DVertexElement unknownType[] = {{0, 0, 0x123456, 0, kUsagePosition, 0, 0}, kDeclEnd};
  EXPECT_EQ(D3DDevice_CreateVertexDeclaration(d, unknownType), nullptr);
}

TEST(Resources, DeclarationStopsAtTheEndElement) {
  auto device = CreateDevice(DeviceConfig{});
  const D3DVertexElement elements[] = {{0, 0, kDeclFloat3, 0, kUsagePosition, 0, 0},
                                       {0, 12, kDeclColour, 0, kUsageColour, 0, 0},
                                       {0, 16, kDeclFloat1, 0, kUsagePointSize, 0, 0},
                                       kDeclEnd,
                                       {0, 20, kDeclFloat1, 0, kUsageTexCoord, 0, 0}};
  D3DVertexDeclaration* decl = D3DDevice_CreateVertexDeclaration(device.get(), elements);
  ASSERT_NE(decl, nullptr);
  // The end element is not stored, and the texture coordinate after it is never reached.
  EXPECT_EQ(decl->elements.size(), 3u);
  // A list holding nothing but the end element is valid and gives an empty declaration, not a null
  // one.
  const D3DVertexElement empty[] = {kDeclEnd};
  D3DVertexDeclaration* none = D3DDevice_CreateVertexDeclaration(device.get(), empty);
  ASSERT_NE(none, nullptr);
  EXPECT_TRUE(none->elements.empty());
}

TEST(Resources, ConsoleOrderElementListsDecode) {
  // {0, 16, FLOAT2, 0, TEXCOORD, 1} then the end element, as module data holds them.
  const uint8_t bytes[] = {0, 0,    0, 16, 0x00, 0x2C, 0x23, 0xA5, 0, 5, 1, 0xCD,
                           0, 0xFF, 0, 0,  0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
  auto list = DecodeConsoleElements(bytes);
  ASSERT_TRUE(list.has_value());
  // Unlike a created declaration, the decoded list keeps its end element, hence 2.
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].type, kDeclFloat2);
  EXPECT_EQ((*list)[0].usageIndex, 1);
  EXPECT_EQ((*list)[0].pad, 0xCD);
  // The first 12 bytes are one complete element, so what is refused is the missing end and not a
  // broken entry.
  EXPECT_FALSE(DecodeConsoleElements(std::span(bytes, 12)).has_value());  // no end element
}

// Parses a sound container first, then breaks one word or shortens it and expects a refusal each
// time.
TEST(Resources, ShaderContainersAreCheckedBeforeTheyAreRead) {
  const float literals[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.25f, 0.5f, 1.0f, 2.0f};
  auto good = BuildHostShaderContainer(ShaderStage::kPixel, kProbeFlatColourPixel, literals);
  auto parsed = ParseShaderContainer(good);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->stage, ShaderStage::kPixel);
  EXPECT_EQ(parsed->hostProgram, kProbeFlatColourPixel);
  EXPECT_TRUE(parsed->hasLiterals);
  EXPECT_EQ(parsed->literals[15], 2.0f);

  struct Damage {
    const char* name;
    size_t offset;
    uint32_t value;
  };
  // The offsets come from the container itself, so the damage below hits the right words even if
  // the builder lays out its parts differently.
  const uint32_t header = memory::ReadBE32(good.data() + 4);
  const uint32_t descriptor = memory::ReadBE32(good.data() + 0x18);
  // Each entry overwrites one big-endian word. Setting the descriptor's offset to the header
  // length puts it just past the header's end, and a header length of 8 is too short to contain
  // the offsets stored at 0x14 and 0x18.
  const Damage damages[] = {
      {"magic", 0, 0x12345678u},
      {"microcode length", 8, 0x10000u},
      {"header length", 4, 8},
      {"descriptor outside header", 0x18, header},
      {"program outside microcode", descriptor, 0xFFFFFF00u},
      {"literal list length", memory::ReadBE32(good.data() + 0x14) + 16, 0x7FFFFFFFu},
      {"not a host program", header + 64, 0},
  };
  for (const Damage& d : damages) {
    // A fresh copy per case keeps the faults apart, so each must be caught by itself.
    auto bad = good;
    memory::WriteBE32(bad.data() + d.offset, d.value);
    std::string why;
    EXPECT_FALSE(ParseShaderContainer(bad, &why).has_value()) << d.name;
    EXPECT_FALSE(why.empty()) << d.name;
  }
  // The cuts leave nothing, a header that ends before the word at 0x18, and a container one byte
  // short.
  for (size_t cut : {size_t{0}, size_t{20}, good.size() - 1}) {
    EXPECT_FALSE(ParseShaderContainer(std::span(good.data(), cut)).has_value()) << cut;
  }
}

TEST(Resources, ShadersNeedAKnownHostProgramOfTheirStage) {
  auto device = CreateDevice(DeviceConfig{});
  // No program has this id yet. The same container is used again after programs().Add, which shows
  // that the lookup happens when the shader is created.
  const auto unknown = BuildHostShaderContainer(ShaderStage::kPixel, 0x1234);
  EXPECT_EQ(D3DDevice_CreatePixelShader(device.get(), unknown.data()), nullptr);
  // The program exists but belongs to the pixel stage, so a vertex container naming it must be
  // refused.
  const auto wrongStage = BuildHostShaderContainer(ShaderStage::kVertex, kProbeFlatColourPixel);
  EXPECT_EQ(D3DDevice_CreateVertexShader(device.get(), wrongStage.data()), nullptr);
  device->programs().Add(0x1234, ShaderStage::kPixel, "void main() { oC0 = vec4(1.0); }");
  D3DPixelShader* ps = D3DDevice_CreatePixelShader(device.get(), unknown.data());
  ASSERT_NE(ps, nullptr);
  const auto vsCode = BuildHostShaderContainer(ShaderStage::kVertex, kProbeScreenVertex);
  D3DVertexShader* vs = D3DDevice_CreateVertexShader(device.get(), vsCode.data());
  const uint32_t stride = 24;
  // Binding records the stride and the pixel shader on the vertex shader itself, where the checks
  // below find them.
  D3DVertexShader_Bind(vs, 0, nullptr, &stride, ps);
  EXPECT_EQ(vs->boundStride, 24u);
  EXPECT_EQ(vs->boundPixelShader, ps);
}

}  // namespace
}  // namespace loom::gpu
