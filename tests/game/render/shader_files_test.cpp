// The renderer's file loaders: the whole-file reader, the shader files, the effect set-up and
// the vertex-declaration cache.
#include "game/render/shader_files.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/renderer.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/effect.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tools/common/render_data.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

// Every test gets the synthetic module data, a new device published through Display(), and an
// in-memory file set. The loaders take neither device nor files as arguments in these tests, so
// both must be in place before a loader runs.
class ShaderFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    device_ = gpu::CreateDevice({});
    Display().device = device_.get();
  }
  // Display(), Effects() and the declaration cache outlive a test, so they are emptied here,
  // before device_ is destroyed with the fixture's members. Left alone, they would hand the next
  // test pointers belonging to this test's device.
  void TearDown() override {
    ClearVertexDeclarationCache();
    Effects() = RenderEffects{};
    Display() = DisplayTargets{};
  }
  testing::MemoryGameFiles files_;
  std::unique_ptr<gpu::D3DDevice> device_;
};

TEST_F(ShaderFilesTest, LoadFileToMemoryReturnsTheFileOrItsFailure) {
  files_.Add("game:\\a.bin", "abcdef");
  files_.Add("game:\\short.bin", "abcdef", {.shortReadBy = 1});
  files_.Add("game:\\broken.bin", "abcdef", {.failReads = true});
  // The reported size is 2^32, one more than a uint32_t can hold. Cut to 32 bits it would read as
  // 0, so the loader has to refuse it rather than return an empty file.
  files_.Add("game:\\huge.bin", "abcdef", {.reportedSize = 0x100000000ull});
  struct Case {
    const char* path;
    int32_t status;
  };
  const Case cases[] = {{"game:\\missing.bin", kLoadCannotOpen},
                        {"game:\\short.bin", kLoadFailed},
                        {"game:\\broken.bin", kLoadFailed},
                        {"game:\\huge.bin", kLoadFailed}};
  for (const Case& c : cases) {
    // Both outputs start with marker values. After a failure the size must have been set to 0,
    // while the three old bytes in the buffer must still be there.
    std::vector<uint8_t> buffer = {1, 2, 3};
    uint32_t size = 99;
    EXPECT_EQ(LoadFileToMemory(c.path, &buffer, &size), c.status) << c.path;
    EXPECT_EQ(size, 0u) << c.path;
    EXPECT_EQ(buffer, (std::vector<uint8_t>{1, 2, 3})) << c.path;
  }
  std::vector<uint8_t> buffer;
  uint32_t size = 0;
  EXPECT_EQ(LoadFileToMemory("game:\\a.bin", &buffer, &size), kLoadOk);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "abcdef");
  // The size output is optional: a null pointer still gives a successful load into the same
  // buffer.
  EXPECT_EQ(LoadFileToMemory("game:\\a.bin", &buffer, nullptr), kLoadOk);
}

TEST_F(ShaderFilesTest, ShaderFilesMakeShadersOfTheirStageOnly) {
  const auto vertex = tools::ShaderFileBytes(gpu::ShaderStage::kVertex, kFileShaderPointVertex);
  const auto pixel = tools::ShaderFileBytes(gpu::ShaderStage::kPixel, kFileShaderPointPixel);
  files_.Add("game:\\v.vsu", vertex);
  files_.Add("game:\\p.psu", pixel);
  // A container cut short: its header claims more than the file holds.
  files_.Add("game:\\cut.vsu", std::vector<uint8_t>(vertex.begin(), vertex.end() - 4));
  gpu::D3DVertexShader* vs = nullptr;
  gpu::D3DPixelShader* ps = nullptr;
  EXPECT_EQ(LoadVertexShaderFile("game:\\v.vsu", &vs), kLoadOk);
  EXPECT_NE(vs, nullptr);
  EXPECT_EQ(LoadPixelShaderFile("game:\\p.psu", &ps), kLoadOk);
  EXPECT_NE(ps, nullptr);
  // The file opens and reads, but holds a pixel shader. The wrong stage is reported with the same
  // status as the cut container below, and the pointer left from the first load must be cleared so
  // that a caller can't go on using it.
  EXPECT_EQ(LoadVertexShaderFile("game:\\p.psu", &vs), kLoadOutOfMemory);
  EXPECT_EQ(vs, nullptr);
  EXPECT_EQ(LoadVertexShaderFile("game:\\cut.vsu", &vs), kLoadOutOfMemory);
  // A file that can't be opened keeps a status of its own, and here too the earlier shader pointer
  // is replaced by null.
  EXPECT_EQ(LoadPixelShaderFile("game:\\none.psu", &ps), kLoadCannotOpen);
  EXPECT_EQ(ps, nullptr);
}

TEST_F(ShaderFilesTest, InitRenderEffectsFindsTheNamedHandles) {
  const auto& md = md::Data();
  std::vector<std::string> parameters(md.effectParameterNames.begin(),
                                      md.effectParameterNames.end());
  parameters.pop_back();  // the last parameter is missing from this file
  const std::vector<std::string> techniques(md.effectTechniqueNames.begin(),
                                            md.effectTechniqueNames.end());
  files_.Add(md.effectFile, tools::EffectImageBytes(parameters, techniques));
  // A null path makes the loader fall back on md.effectFile, the one name the image was added
  // under. The 7 is only stored, to be read back as createArgument.
  InitRenderEffects(nullptr, 7);
  const RenderEffects& e = Effects();
  EXPECT_EQ(e.device, device_.get());
  EXPECT_EQ(e.createArgument, 7u);
  ASSERT_NE(e.effect, nullptr);
  for (gpu::D3DVertexDeclaration* d : e.declarations) EXPECT_NE(d, nullptr);
  EXPECT_EQ(e.declarations[4]->elements.size(), 3u);
  // Handles 0 to 12 belong to names the image contains. Index 13 is the name removed above: it
  // ends as handle 0, and the set-up still completes.
  for (size_t i = 0; i < 13; ++i) EXPECT_NE(e.parameters[i], 0u) << i;
  EXPECT_EQ(e.parameters[13], 0u);
  for (uint32_t t : e.techniques) EXPECT_NE(t, 0u);
}

TEST_F(ShaderFilesTest, AMissingOrDamagedEffectIsADiscError) {
  EXPECT_DISC_ERROR(InitRenderEffects("game:\\none.fxo", 0),
                    testing::RegexEscape("game:\\none.fxo"));
  // This file opens and reads but is no effect image, so it fails at a later point than the
  // missing one. Both messages must contain the path, which is escaped because its backslash and
  // dot mean something in a regular expression.
  files_.Add("game:\\bad.fxo", "EFX0 and more");
  EXPECT_DISC_ERROR(InitRenderEffects("game:\\bad.fxo", 0), testing::RegexEscape("game:\\bad.fxo"));
}

TEST_F(ShaderFilesTest, TheDeclarationCacheKeysOnTheBytesBeforeTheEnd) {
  // Returns the declaration for a list, so comparing two results shows whether the cache shared
  // one. The vector is gone when the lambda returns, so a later match can't depend on the caller's
  // array.
  auto decl = [](std::vector<gpu::D3DVertexElement> elements) {
    gpu::D3DVertexDeclaration* d = nullptr;
    EXPECT_EQ(GetCachedVertexDeclaration(nullptr, elements.data(), &d), 0);
    return d;
  };
  const gpu::D3DVertexElement pos{0, 0, gpu::kDeclFloat3, 0, gpu::kUsagePosition, 0, 0};
  gpu::D3DVertexElement padded = pos;
  padded.pad = 1;
  gpu::D3DVertexElement otherEnd = gpu::kDeclEnd;
  otherEnd.offset = 4;
  // Offset 12 places the texture coordinate straight after the three 4-byte floats of the
  // position.
  gpu::D3DVertexElement uv{0, 12, gpu::kDeclFloat2, 0, gpu::kUsageTexCoord, 0, 0};
  gpu::D3DVertexDeclaration* a = decl({pos, gpu::kDeclEnd});
  EXPECT_EQ(decl({pos, otherEnd}), a);           // differs only in the end element
  EXPECT_EQ(decl({pos, gpu::kDeclEnd, uv}), a);  // or after it
  EXPECT_NE(decl({padded, gpu::kDeclEnd}), a);   // the pad byte counts
  EXPECT_NE(decl({pos, uv, gpu::kDeclEnd}), a);
  EXPECT_EQ(decl({gpu::kDeclEnd}), decl({otherEnd}));  // empty lists share one
  // Sixteen elements fit; seventeen, or no end at all, make nothing.
  std::vector<gpu::D3DVertexElement> sixteen(16, pos);
  sixteen.push_back(gpu::kDeclEnd);
  EXPECT_NE(decl(sixteen), nullptr);
  std::vector<gpu::D3DVertexElement> seventeen(17, pos);
  seventeen.push_back(gpu::kDeclEnd);
  // Starts as a valid declaration so that the null check below proves the failed call cleared it.
  gpu::D3DVertexDeclaration* d = a;
  EXPECT_EQ(GetCachedVertexDeclaration(nullptr, seventeen.data(), &d), kLoadFailed);
  EXPECT_EQ(d, nullptr);
}

}  // namespace
}  // namespace game
