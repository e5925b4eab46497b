// The scene's load: the file checked and read into native arrays, kinds, lights, paths,
// batches with their buffers and draw records, textures from the bundle.
#include "game/render/scene.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "game/foundation/display_targets.h"
#include "game/module_data.h"
#include "game/render/packed_resource.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/memory/endian.h"
#include "tests/game/foundation/disc_error_expect.h"
#include "tests/game/foundation/memory_game_files.h"
#include "tools/common/render_data.h"
#include "tools/common/scene_writer.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

// The translation sits in the fourth row, as row vectors need.
Matrix Placed(float x, float y, float z) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = x;
  m.m[3][1] = y;
  m.m[3][2] = z;
  return m;
}

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The module data comes first, because the bundle's file name below is read from it.
    md::LoadSynthetic();
    device_ = gpu::CreateDevice({});
    // Display holds a plain pointer while the fixture owns the device. TearDown frees the scene
    // and its textures and clears that pointer before the fixture's members, the device among
    // them, are destroyed.
    Display().device = device_.get();
    const auto& md = md::Data();
    // Resource names are in upper case, although the scene file spells them "stone" and
    // "Window_A", so finding them exercises the name conversion. NEBULA is in the bundle but not
    // in the scene's texture list.
    files_.Add(md.sceneBundleFile,
               tools::BundleFileBytes(std::vector<tools::BundleResource>{
                   {"STONE", 0x54583244u, 0x18280086u, 2, 2, 1, tools::SolidTexels(2, 2, 1)},
                   {"WINDOW_A", 0x54583244u, 0x18280086u, 2, 2, 1, tools::SolidTexels(2, 2, 2)},
                   {"NEBULA", 0x54583244u, 0x18280086u, 2, 2, 1, tools::SolidTexels(2, 2, 3)}}));
  }
  void TearDown() override {
    SceneRecord().Reset();
    SceneTextures().Destroy();
    Display() = DisplayTargets{};
  }
  // Two textures; a ground quad placed twice side by side, a lamp, an untextured rock, a sky
  // placed far away and a path of five points.
  tools::SceneWriter Writer() {
    tools::SceneWriter w;
    const uint32_t stone = w.AddTexture("stone");
    w.AddTexture("Window_A");
    const uint32_t ground = tools::AddQuadMesh(w, static_cast<int32_t>(stone), 1.0f);
    const uint32_t rock = tools::AddQuadMesh(w, -1, 1.0f);
    // The objects are added out of kind order so that the sort has work to do. The lamp shares the
    // rock's untextured mesh, and the sky shares the ground's.
    w.AddObject("rock", rock, Placed(0, 0, 0));
    w.AddObject("Ground_a", ground, Placed(0, 0, 0));
    w.AddObject("lamp_1", rock, Placed(1, 2, 3));
    w.AddObject("ground_b", ground, Placed(0.01f, 0, 0));
    w.AddObject("SKY_dome", ground, Placed(50, 50, 50));
    for (int i = 0; i < 5; ++i) w.file.pathPoints.push_back({float(i), 0, 0});
    // The path starts at point 0 and claims all five points. Its matrix raises them by 1 in y,
    // which shows later which of them were placed.
    w.file.paths.push_back({w.Name("pth_river"), Placed(0, 1, 0), 0, 5});
    return w;
  }
  testing::MemoryGameFiles files_;
  std::unique_ptr<gpu::D3DDevice> device_;
};

TEST(SceneNames, ObjectNamesClassifyByTheFirstMatchingPrefix) {
  md::LoadSynthetic();
  // Matching depends on case: "SKY_dome" is kind 0 but "sky" is not. Kind 3 is the fallback for
  // names without a known prefix, the empty name included.
  const std::pair<const char*, SceneObjectKind> cases[] = {
      {"SKY_dome", 0}, {"sky", 3},        {"Ground01", 1},    {"lamp", 2},
      {"glowworm", 5}, {"tower_1", 6},    {"Drifter_A_2", 7}, {"balloon_a_x", 9},
      {"bird7", 8},    {"reflector1", 4}, {"rock", 3},        {"", 3}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(ClassifyObjectName(name), kind) << name;
}

TEST(SceneNames, NormalsAndTextureCoordinatesTakeTheirBufferForms) {
  md::LoadSynthetic();
  const struct {
    Vector3 n;
    uint32_t word;
  } normals[] = {
      {{1, 0, 0}, 1023u},
      {{-1, 0, 0}, 0x401u},
      {{0, 1, 0}, 1023u << 11},
      {{0, 0, 1}, 511u << 22},
      {{0, 0, -1}, 0x201u << 22},
      {{2, -2, 4}, 1023u | (0x400u << 11) | (511u << 22)},  // saturated, never wrapped
      {{std::numeric_limits<float>::quiet_NaN(), 0, 0}, 0u},
  };
  for (const auto& c : normals) {
    EXPECT_EQ(EncodeNormal(c.n), c.word) << c.n.x << "," << c.n.y << "," << c.n.z;
  }
  // Values too large become 0x7FFF with the sign kept, not the usual half infinity 0x7C00. Tiny
  // ones become a signed zero. 2^-20 is still representable as 16 steps of 2^-24, hence 0x10, and
  // the last value is exactly one step above 1.
  const std::pair<float, uint16_t> halves[] = {{1.0f, 0x3C00},
                                               {0.5f, 0x3800},
                                               {70000.0f, 0x7FFF},
                                               {-70000.0f, 0xFFFF},
                                               {std::ldexp(1.0f, -46), 0},
                                               {-std::ldexp(1.0f, -46), 0x8000},
                                               {std::ldexp(1.0f, -20), 0x10},
                                               {1.0009765625f, 0x3C01}};
  for (const auto& [value, half] : halves) EXPECT_EQ(FloatToHalf(value), half) << value;
}

TEST_F(SceneTest, LoadPlacesBatchesAndLights) {
  const auto& md = md::Data();
  files_.Add(md.sceneFile, Writer().Bytes());
  Scene& scene = SceneRecord();
  ASSERT_TRUE(scene.Load(md.sceneFile));
  const float s = md.sceneScale;

  EXPECT_EQ(scene.objectKinds, (std::vector<SceneObjectKind>{3, 1, 2, 1, 0}));
  // Kinds stay in file order, while this lists object indices sorted by kind: the sky (4), both
  // grounds (1, 3), the lamp (2), the rock (0).
  EXPECT_EQ(scene.objectOrder, (std::vector<uint32_t>{4, 1, 3, 2, 0}));  // stable among equals
  ASSERT_EQ(scene.lights.size(), 1u);
  EXPECT_EQ(scene.lights[0].position, (Vector3{1 * s, 2 * s, 3 * s}));
  EXPECT_EQ(scene.lights[0].colour, 0xFF605030u);

  // The sky's batch and one ground batch holding both placements; the rock draws nothing.
  ASSERT_EQ(scene.batchInfos.size(), 2u);
  const SceneBatchInfo& sky = scene.batchInfos[0];
  const SceneBatchInfo& ground = scene.batchInfos[1];
  EXPECT_EQ(sky.kind, 0u);
  EXPECT_EQ(ground.kind, 1u);
  // Each quad has two triangles, so two placements make four, and they start at 2, after the sky's
  // pair. The sky uses the same mesh but gets its own batch because its kind differs.
  EXPECT_EQ(ground.triangleCount, 4u);
  EXPECT_EQ(ground.firstTriangle, 2u);
  // Kind 0 keeps its stored positions; the others are placed and scaled.
  EXPECT_EQ(sky.min.x, -1.0f);
  EXPECT_EQ(sky.max.z, 1.0f);
  EXPECT_FLOAT_EQ(ground.min.x, -1.0f * s);
  EXPECT_FLOAT_EQ(ground.max.x, (1.0f + 0.01f) * s);

  const auto* indices =
      static_cast<const uint32_t*>(gpu::D3DIndexBuffer_Lock(scene.indexBuffer, 0, 0, 0));
  const auto* vertices =
      static_cast<const SceneGpuVertex*>(gpu::D3DVertexBuffer_Lock(scene.vertexBuffer, 0, 0, 0));
  ASSERT_NE(indices, nullptr);
  ASSERT_NE(vertices, nullptr);
  // The second placement's triangles point at its own copy of the vertices.
  EXPECT_EQ(indices[6], 4u + 0u);
  EXPECT_EQ(indices[12 + 1], 8u + 2u);
  EXPECT_EQ(vertices[0].x, -1.0f);
  EXPECT_FLOAT_EQ(vertices[8].x, (-1.0f + 0.01f) * s);
  EXPECT_EQ(vertices[1].u, 0x3C00);
  EXPECT_EQ(vertices[4].normal, 1023u << 11);

  // Five path points: four placed in the world, the last left as stored.
  ASSERT_EQ(scene.pathGroup0Count, 1u);
  // The count itself is lowered from 5 to 4 in the loaded file data, so a walk over the path by
  // its count stops before the unplaced point.
  EXPECT_EQ(scene.file.paths[0].pointCount, 4u);
  EXPECT_FLOAT_EQ(scene.file.pathPoints[3].x, 3.0f * s);
  EXPECT_FLOAT_EQ(scene.file.pathPoints[3].y, 1.0f * s);
  EXPECT_EQ(scene.file.pathPoints[4].x, 4.0f);

  const SceneTextureSet& t = SceneTextureTable();
  ASSERT_EQ(t.table.size(), 2u);
  EXPECT_EQ(t.table[0], SceneTextures().GetResource("STONE"));
  // Needed beside the comparison above, which would also hold if both lookups returned null.
  EXPECT_NE(t.table[0], nullptr);
  // This is an index into the texture table, where "Window_A" is second. The B index stays -1
  // because no matching texture was added.
  EXPECT_EQ(t.alternatingA, 1);
  EXPECT_EQ(t.alternatingB, -1);
  EXPECT_EQ(t.nebula, SceneTextures().GetResource("NEBULA"));

  scene.Reset();
  EXPECT_TRUE(scene.batchInfos.empty());
  EXPECT_EQ(scene.kind7Batches[15], -1);
  // Resetting the scene also resets the separate texture table, so no index from the old scene is
  // left behind.
  EXPECT_EQ(SceneTextureTable().alternatingA, -1);
}

TEST_F(SceneTest, FindTextureUpperCasesAndReplacesOtherCharacters) {
  files_.Add(
      "game:\\b.xpr",
      tools::BundleFileBytes(std::vector<tools::BundleResource>{
          {"MY_WALL_2_PNG", 0x54583244u, 0x18280086u, 1, 1, 1, tools::SolidTexels(1, 1, 9)},
          {std::string(63, 'A'), 0x54583244u, 0x18280086u, 1, 1, 1, tools::SolidTexels(1, 1, 8)}}));
  // The bundle is opened directly instead of through a scene load, since the lookup needs only the
  // open bundle. Create returns 0 on success.
  ASSERT_EQ(SceneTextures().Create("game:\\b.xpr"), 0u);
  const Scene& scene = SceneRecord();
  // Letters are raised, digits kept, and both '-' and '.' become '_', giving "MY_WALL_2_PNG".
  EXPECT_NE(scene.FindTexture("my-wall.2.png"), nullptr);
  EXPECT_NE(scene.FindTexture(std::string(70, 'a').c_str()), nullptr);  // cut to 63
  EXPECT_EQ(scene.FindTexture("other"), nullptr);
}

TEST_F(SceneTest, AFileThatDoesNotHoldTogetherIsADiscError) {
  using Edit = std::function<void(tools::SceneWriter&)>;
  // Each edit breaks one rule in an otherwise valid scene, several by the smallest step: mesh 2
  // when only 0 and 1 exist, vertex 4 in a part of four, 6 path points out of 5. The first
  // triangle 0xFFFFFFFF would wrap to a small number if the count were added in 32 bits.
  const std::pair<const char*, Edit> cases[] = {
      {"a mesh past the parts", [](auto& w) { w.file.meshes[0].firstPart = 9; }},
      {"a part past the vertices", [](auto& w) { w.file.parts[0].vertexCount = 99; }},
      {"a part past the triangles", [](auto& w) { w.file.parts[1].firstTriangle = 0xFFFFFFFFu; }},
      {"a triangle index past its part", [](auto& w) { w.file.triangles[1].c = 4; }},
      {"an object without a mesh", [](auto& w) { w.file.objects[2].mesh = 2; }},
      {"a name past the pool", [](auto& w) { w.file.objects[0].name = 100000; }},
      {"a texture name past the pool", [](auto& w) { w.file.textureNames[1] = 0xFFFFFF00u; }},
      {"path points past the section", [](auto& w) { w.file.paths[0].pointCount = 6; }},
  };
  const auto& md = md::Data();
  for (const auto& [name, edit] : cases) {
    tools::SceneWriter w = Writer();
    edit(w);
    files_.Add(md.sceneFile, w.Bytes());
    // The error must name the damaged file. The path is escaped because characters such as
    // backslashes and dots have their own meaning in a regular expression.
    EXPECT_DISC_ERROR(SceneRecord().Load(md.sceneFile), testing::RegexEscape(md.sceneFile)) << name;
  }
  // Byte-level damage: counts that overflow, a cut file, a pool without its last NUL.
  const std::vector<uint8_t> good = Writer().Bytes();
  // These edits work on the finished bytes, for damage the writer's structures cannot express.
  // Header counts are big-endian, with the texture count at offset 0 and the vertex count at 16.
  // The name pool ends the file, so its last byte is the final name's NUL.
  const std::pair<const char*, std::function<void(std::vector<uint8_t>&)>> raw[] = {
      {"shorter than the header", [](auto& b) { b.resize(20); }},
      {"vertex count past the file",
       [](auto& b) { loom::memory::WriteBE32(b.data() + 16, 0x10000000u); }},
      {"texture count beyond the batch table",
       [](auto& b) { loom::memory::WriteBE32(b.data(), 0x20000000u); }},
      {"a cut file", [](auto& b) { b.resize(b.size() - 12); }},
      {"no NUL after the last name", [](auto& b) { b.back() = 'x'; }},
  };
  for (const auto& [name, edit] : raw) {
    std::vector<uint8_t> bytes = good;
    edit(bytes);
    files_.Add(md.sceneFile, bytes);
    EXPECT_DISC_ERROR(SceneRecord().Load(md.sceneFile), testing::RegexEscape(md.sceneFile)) << name;
  }
}

TEST(SceneBounds, EmptyPartsKeepTheStartCornersAndKindZeroIgnoresItsMatrices) {
  md::LoadSynthetic();
  tools::SceneWriter w;
  tools::AddQuadMesh(w, 0, 2.0f);
  // A second part with all its counts zero, so part 1 contributes no vertices to a box.
  w.file.parts.push_back({0, 0, 0, 0, 0});
  SceneBatch empty;
  empty.parts = {1};
  empty.matrices = {Placed(5, 5, 5)};
  SceneBatchInfo info;
  info.kind = 3;
  ComputeRecordBounds(info, empty, w.file);
  EXPECT_EQ(info.min.x, md::Data().boundsStartMin);
  EXPECT_EQ(info.max.y, md::Data().boundsStartMax);
  SceneBatch quad;
  quad.parts = {0};
  quad.matrices = {Placed(5, 5, 5)};
  // The same record is measured again and again, so every call has to start its box afresh. The
  // quad spans -2 to 2 in x at y = 0. Kind 0 keeps that despite the matrix, while kind 1 moves it
  // by 5 to a minimum x of 3 and a maximum y of 5; a leftover minimum of -2 would make the later
  // check fail.
  info.kind = 0;
  ComputeRecordBounds(info, quad, w.file);
  EXPECT_EQ(info.min.x, -2.0f);
  EXPECT_EQ(info.max.y, 0.0f);
  info.kind = 1;
  ComputeRecordBounds(info, quad, w.file);
  EXPECT_EQ(info.min.x, 3.0f);
  EXPECT_EQ(info.max.y, 5.0f);
  EXPECT_EQ(info.min.w, 1.0f);
}

}  // namespace
}  // namespace game
