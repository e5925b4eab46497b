// game/render/scene.h: the one loaded static scene (g_scene): the scene file's validated
// records, each object's kind, the objects in kind order, the lights, the path groups, the
// batched geometry in one vertex and one index buffer with one draw record per batch, and the
// scene's textures from its bundle.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "game/foundation/matrix.h"
#include "game/render/scene_file.h"

namespace loom::gpu {
struct D3DIndexBuffer;
struct D3DTexture;
struct D3DVertexBuffer;
}  // namespace loom::gpu

namespace game {

// 0 sky, 1 ground, 2 and 5 with a light, 3 no prefix, 4 reflector, 6 tower, 7 to 9 path models.
using SceneObjectKind = uint32_t;
constexpr SceneObjectKind kKindUnnamed = 3;

// A vertex of the lights map: position, ARGB colour, point size.
struct SceneLight {
  Vector3 position;
  uint32_t colour = 0;
  float size = 0.0f;
};
static_assert(sizeof(SceneLight) == 20);
constexpr uint32_t kSceneLightColour = 0xFF605030u;

struct SceneBatchInfo {
  SceneObjectKind kind = 0;
  Vector4 min;
  Vector4 max;
  uint32_t textureIndex = 0;
  uint32_t firstTriangle = 0;
  uint32_t triangleCount = 0;
};

// One batch while the scene loads: instances of parts (record indices) with their matrices.
struct SceneBatch {
  std::vector<uint32_t> parts;
  std::vector<Matrix> matrices;
  uint32_t triangleTotal = 0;
  uint32_t vertexTotal = 0;
  uint32_t firstTriangle = 0;
  uint32_t firstVertex = 0;
  Vector3 centre;
};

// The 20-byte vertex of the scene's buffer (the scene slots' mesh layout).
struct SceneGpuVertex {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  uint32_t normal = 0;
  uint16_t u = 0, v = 0;
};
static_assert(sizeof(SceneGpuVertex) == 20);

class Scene {
 public:
  // The whole load: file, textures, kinds, paths, order, batches, buffers and draw records.
  // True when the scene is complete; a file that cannot be read or does not hold together
  // ends in the disc-error path naming it.
  bool Load(std::string_view fileName);
  void Reset();
  // Once per frame in every mode: the bonus easing, then, unless the game is paused, the scene
  // animation and the history texture.
  void Update();
  // Every twentieth call swaps the alternating pair in the scene texture table.
  static void AdvanceAnimation();

  // Reloads the scene bundle and resolves the file's texture names into the texture table.
  void BindTextures();
  // The formatted, upper-cased name (letters and digits kept, the rest '_') in the bundle.
  loom::gpu::D3DTexture* FindTexture(const char* name) const;

  bool loaded = false;
  SceneFile file;
  std::vector<SceneObjectKind> objectKinds;
  std::vector<uint32_t> objectOrder;  // object indices by kind, file order among equals
  loom::gpu::D3DVertexBuffer* vertexBuffer = nullptr;
  loom::gpu::D3DIndexBuffer* indexBuffer = nullptr;
  std::vector<SceneBatchInfo> batchInfos;
  uint32_t kind7Count = 0, kind8Count = 0, kind9Count = 0;
  std::array<int32_t, 16> kind7Batches{};
  std::array<int32_t, 4> kind8Batches{};
  std::array<int32_t, 4> kind9Batches{};
  uint32_t pathGroup0Count = 0, pathGroup8Count = 0, pathGroup9Count = 0;
  std::array<uint32_t, 24> pathGroup0{};
  std::array<uint32_t, 16> pathGroup8{};
  std::array<uint32_t, 16> pathGroup9{};
  std::vector<SceneLight> lights;

 private:
  bool BuildBatches();
};
Scene& SceneRecord();  // g_scene

// The scene texture table and the textures the animation and the sky look up (Reset clears
// them).
struct SceneTextureSet {
  bool hasTable = false;
  std::vector<loom::gpu::D3DTexture*> table;  // one per texture name, null for none
  int32_t alternatingA = -1;
  int32_t alternatingB = -1;
  loom::gpu::D3DTexture* nebula = nullptr;
};
SceneTextureSet& SceneTextureTable();

// The kind of an object name: the first of the nine prefixes that matches.
SceneObjectKind ClassifyObjectName(const char* name);
// Box of a batch's instances, transformed unless the kind is 0.
void ComputeRecordBounds(SceneBatchInfo& info, const SceneBatch& batch, const SceneFile& file);
// Row vector (x, y, z, w) times m, all four components.
Vector4 TransformFull(const Vector4& p, const Matrix& m);
// The vertex-buffer forms of a normal and of a texture coordinate.
uint32_t EncodeNormal(const Vector3& n);
uint16_t FloatToHalf(float value);

}  // namespace game
