// The UI's drawing resources: the declaration and shader pairs, the constant groups the scripts
// name render states and textures by, and the shader files and texture bundle the data build
// writes for them.
#include "game/script/ui_resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "game/foundation/crt.h"
#include "game/foundation/display_targets.h"
#include "game/ui/ui_draw_list.h"
#include "game/ui/ui_host_programs.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/gpu/d3d_resources.h"
#include "runtime/gpu/device.h"
#include "runtime/memory/endian.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tests/game/script/script_fixture.h"
#include "tools/common/render_data.h"

namespace game {
namespace {

using ::testing::Each;
using ::testing::NotNull;

class UIResourcesTest : public testing::ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    Start({});
  }
  int Top() { return lua_gettop(L()); }
};

// The groups a render_state table and a quad's texture number are written with.
TEST_F(UIResourcesTest, TheConstantGroupsHoldTheDrawPassValues) {
  const int top = Top();
  RegisterRenderStateEnums(L());
  RegisterTextureNames(L());
  EXPECT_EQ(Top(), top);
  Run("blend = { UIEnums.BlendMode.AlphaBlend, UIEnums.BlendMode.Additive,"
      " UIEnums.BlendMode.Subtractive }"
      "shader = { UIEnums.Shader.MultiTexture, UIEnums.Shader.Alternate }");
  Run("a, b, c = blend[1], blend[2], blend[3] s0, s1 = shader[1], shader[2]");
  EXPECT_EQ(Global("a"), 0);
  EXPECT_EQ(Global("b"), 1);
  EXPECT_EQ(Global("c"), 2);
  EXPECT_EQ(Global("s0"), 0);
  EXPECT_EQ(Global("s1"), 1);
  const auto& names = md::Data().kUITextureNames;
  for (size_t i = 0; i < names.size(); ++i) {
    Run("t = UIEnums.Textures['" + names[i] + "']");
    EXPECT_EQ(Global("t"), static_cast<double>(i)) << names[i];
  }
  Run("n = 0 for _ in pairs(UIEnums.Textures) do n = n + 1 end");
  EXPECT_EQ(Global("n"), static_cast<double>(names.size()));
}

// A group that exists is replaced whole; without a UIEnums table nothing is added and the stack
// stays as it was.
TEST_F(UIResourcesTest, GroupsAreReplacedAndNeedTheUIEnumsTable) {
  Run("UIEnums.Textures = { Stale = 99 } UIEnums.BlendMode = { Stale = 99 }");
  RegisterRenderStateEnums(L());
  RegisterTextureNames(L());
  Run("t = UIEnums.Textures.Stale b = UIEnums.BlendMode.Stale");
  EXPECT_EQ(GlobalText("t"), "");
  EXPECT_EQ(GlobalText("b"), "");

  for (const char* value : {"nil", "5", "'UIEnums'"}) {
    SCOPED_TRACE(value);
    Run(std::string("UIEnums = ") + value);
    const int top = Top();
    RegisterRenderStateEnums(L());
    RegisterTextureNames(L());
    EXPECT_EQ(Top(), top);
    Run("kind = type(UIEnums)");
    EXPECT_NE(GlobalText("kind"), "table");
  }
}

std::vector<uint8_t> ReadDataFile(const std::string& consolePath) {
  std::string relative = consolePath.substr(std::string("game:\\").size());
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  std::ifstream in(std::string(FWK_GAMEDATA_DIR) + "/assets/" + relative, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The four UI shader files of the built data, as the game's file routines read them.
class UIShaderLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    md::LoadSynthetic();
    device_ = loom::gpu::CreateDevice(loom::gpu::DeviceConfig{});
    Display().device = device_.get();
    const auto& md = md::Data();
    for (const std::string& name : md.kUIShaderNames) {
      for (const std::string* format : {&md.kUIVertexShaderFormat, &md.kUIPixelShaderFormat}) {
        const std::string path = FormatOneString(*format, name);
        const std::vector<uint8_t> bytes = ReadDataFile(path);
        ASSERT_FALSE(bytes.empty()) << path;
        paths_.push_back(path);
        files_.Add(path, bytes);
      }
    }
  }
  void TearDown() override { Display() = DisplayTargets{}; }

  std::unique_ptr<loom::gpu::D3DDevice> device_;
  testing::MemoryGameFiles files_;
  std::vector<std::string> paths_;  // pair 0's vertex and pixel file, then pair 1's
};

// The device is kept, the declaration is the UIVertex layout, the device knows the UI's host
// programs, and each slot holds the shader its file makes.
TEST_F(UIShaderLoadTest, TheDeclarationAndBothPairsAreMade) {
  UIDrawList list;
  LoadUIShaders(list, device_.get());
  EXPECT_EQ(list.device, device_.get());
  ASSERT_NE(list.declaration, nullptr);
  ASSERT_EQ(list.declaration->elements.size(), kUIVertexElements.size() - 1);
  for (size_t i = 0; i + 1 < kUIVertexElements.size(); ++i) {
    const loom::gpu::D3DVertexElement& made = list.declaration->elements[i];
    EXPECT_EQ(made.offset, kUIVertexElements[i].offset);
    EXPECT_EQ(made.type, kUIVertexElements[i].type);
    EXPECT_EQ(made.usage, kUIVertexElements[i].usage);
    EXPECT_EQ(made.usageIndex, kUIVertexElements[i].usageIndex);
  }
  for (uint32_t program :
       {kUIVertexProgram, kUIMultiTexturePixelProgram, kUIAlternatePixelProgram}) {
    EXPECT_TRUE(device_->programs().Find(program).has_value()) << std::hex << program;
  }
  EXPECT_THAT(list.vertexShaders, Each(NotNull()));
  EXPECT_THAT(list.pixelShaders, Each(NotNull()));
}

// Without one of its shaders a pair draws nothing (the menus' texts, or their panels), so a UI
// shader file that is missing or damaged is damaged game data: it is named, and the title ends
// at the disc-error screen.
TEST_F(UIShaderLoadTest, AMissingOrDamagedShaderFileEndsAtTheDiscErrorScreen) {
  for (const std::string& path : paths_) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> built = ReadDataFile(path);
    std::vector<uint8_t> damaged = built;
    for (size_t k = 0; k < 5; ++k) damaged[k] ^= 0x5A;
    files_.Add(path, damaged);
    UIDrawList list;
    EXPECT_DISC_ERROR(LoadUIShaders(list, device_.get()),
                      "UI shader file " + testing::RegexEscape(path) + " cannot be loaded");
    files_.Add(path, built);
  }
  // With no game files at all, the first file asked for is the one named.
  UIDrawList list;
  EXPECT_DISC_ERROR(
      {
        const testing::MemoryGameFiles none;
        LoadUIShaders(list, device_.get());
      },
      "UI shader file " + testing::RegexEscape(paths_[0]) + " cannot be loaded");
}

// Each pair's files name the UI vertex program and the pair's own pixel program, so the device
// makes the shaders the draw pass expects.
TEST(UIDataTest, TheShaderFilesNameTheUIHostPrograms) {
  md::LoadSynthetic();
  const auto& md = md::Data();
  const uint32_t pixel[] = {kUIMultiTexturePixelProgram, kUIAlternatePixelProgram};
  for (size_t i = 0; i < md.kUIShaderNames.size(); ++i) {
    SCOPED_TRACE(md.kUIShaderNames[i]);
    const auto vs = loom::gpu::ParseShaderContainer(
        ReadDataFile(FormatOneString(md.kUIVertexShaderFormat, md.kUIShaderNames[i])));
    const auto ps = loom::gpu::ParseShaderContainer(
        ReadDataFile(FormatOneString(md.kUIPixelShaderFormat, md.kUIShaderNames[i])));
    ASSERT_TRUE(vs.has_value());
    ASSERT_TRUE(ps.has_value());
    EXPECT_EQ(vs->stage, loom::gpu::ShaderStage::kVertex);
    EXPECT_EQ(vs->hostProgram, kUIVertexProgram);
    EXPECT_EQ(ps->stage, loom::gpu::ShaderStage::kPixel);
    EXPECT_EQ(ps->hostProgram, pixel[i]);
  }
}

// The bundle holds all 19 texture names: opaque white under name 0 and the font atlas (white,
// coverage in alpha) under name 2 first, as linear big-endian ARGB texels, then a drawn picture
// under every other name; every offset lies inside its part.
TEST(UIDataTest, TheTextureBundleHoldsWhiteAndTheFontAtlas) {
  md::LoadSynthetic();
  const auto& md = md::Data();
  using loom::memory::ReadBE32;
  const std::vector<uint8_t> file = ReadDataFile(md.kUITextureBundleFile);
  ASSERT_GE(file.size(), 12u);
  ASSERT_EQ(ReadBE32(file.data()), game::kBundleMagic);
  const uint32_t headerSize = ReadBE32(file.data() + 4);
  const uint32_t dataSize = ReadBE32(file.data() + 8);
  ASSERT_EQ(file.size(), 12u + headerSize + dataSize);
  const uint8_t* header = file.data() + 12;
  const uint8_t* data = header + headerSize;
  const uint32_t count = ReadBE32(header);
  ASSERT_EQ(count, kUITextureCount);
  std::set<std::string> names;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t nameAt = ReadBE32(header + 4 + 16 * i + 12);
    ASSERT_LT(nameAt, headerSize);
    names.insert(std::string(reinterpret_cast<const char*>(header + nameAt)));
  }
  EXPECT_EQ(names, std::set<std::string>(md.kUITextureNames.begin(), md.kUITextureNames.end()));
  struct Expected {
    int32_t index;
    uint32_t width;
  } const expected[] = {{kUIWhiteTexture, 4}, {kUIFontTexture, 1024}};
  for (uint32_t i = 0; i < 2; ++i) {
    const uint8_t* entry = header + 4 + 16 * i;
    EXPECT_EQ(ReadBE32(entry), tools::kBundleTextureType);
    const uint32_t headerAt = ReadBE32(entry + 4);
    const uint32_t nameAt = ReadBE32(entry + 12);
    ASSERT_LE(headerAt + game::kBundleTextureHeaderSize, headerSize);
    ASSERT_LT(nameAt, headerSize);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header + nameAt)),
              md.kUITextureNames[static_cast<size_t>(expected[i].index)]);
    const uint8_t* texture = header + headerAt;
    EXPECT_EQ(ReadBE32(texture), loom::gpu::kFormatARGB8Linear);
    const uint32_t width = ReadBE32(texture + 4);
    const uint32_t height = ReadBE32(texture + 8);
    EXPECT_EQ(width, expected[i].width);
    const uint32_t base = ReadBE32(texture + 20);
    EXPECT_EQ(base % tools::kBundleTexelAlignment, 0u);
    ASSERT_LE(base + 4ull * width * height, dataSize);
    // Every texel is white; white's alpha is opaque, the atlas's is coverage.
    for (uint32_t t = 0; t < width * height; t += 97) {
      EXPECT_EQ(ReadBE32(data + base + 4 * t) & 0x00FFFFFFu, 0x00FFFFFFu);
    }
    if (expected[i].index == kUIWhiteTexture) {
      EXPECT_EQ(ReadBE32(data + base), 0xFFFFFFFFu);
    }
  }
}

}  // namespace
}  // namespace game
