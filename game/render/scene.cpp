/*
 * Loads the static scene and prepares it for drawing. Load parses the file, binds textures, gives
 * objects their kinds, scales their matrices, places path points and sorts the objects by kind.
 * BuildBatches then merges parts of the same texture and kind into batches, writes them to one
 * index and one vertex buffer and adds a draw record for each batch that has triangles. Later
 * steps read the kinds and scaled matrices that earlier ones leave behind, so the order matters.
 * The scene and its texture table are file-level objects, and Reset clears both before a load.
 */
#include "game/render/scene.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "game/foundation/crt.h"
#include "game/foundation/data_file.h"
#include "game/foundation/disc_error.h"
#include "game/module_data.h"
#include "game/render/display_setup.h"
#include "game/render/packed_resource.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/logging/logging.h"

namespace game {
namespace {

namespace gpu = loom::gpu;

Scene g_scene;
SceneTextureSet g_sceneTextures;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Case-insensitive over at most n characters, stopping at a terminating zero.
bool PrefixMatches(const char* name, const std::string& prefix, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const char a = Lower(name[i]);
    // Past its end the prefix reads as zero, so when n exceeds the prefix length the name must end
    // there too: prefix "ab" with n = 4 matches "AB" but not "abc".
    const char b = i < prefix.size() ? Lower(prefix[i]) : '\0';
    if (a != b) return false;
    if (a == '\0') return true;
  }
  return true;
}

bool SameNameIgnoringCase(const char* a, const std::string& b) {
  // One character more than the longer string takes in a terminator, which turns the prefix test
  // into whole-name equality.
  return PrefixMatches(a, b, std::max(std::strlen(a), b.size()) + 1);
}

// m x diag(s, s, s, 1): the first three columns of every row scaled.
void ScaleColumns(Matrix& m, float s) {
  for (auto& row : m.m) {
    row[0] *= s;
    row[1] *= s;
    row[2] *= s;
  }
}

Vector3 VertexCentre(const SceneFile& f, const ScenePart& part) {
  Vector3 sum;
  for (uint32_t i = 0; i < part.vertexCount; ++i) {
    const Vector3& p = f.vertices[part.firstVertex + i].position;
    sum.x += p.x;
    sum.y += p.y;
    sum.z += p.z;
  }
  // An empty part divides by zero; its centre is not finite and joins no batch.
  const float w = 1.0f / static_cast<float>(uint64_t{part.vertexCount});
  return {sum.x * w, sum.y * w, sum.z * w};
}

// The batching key of a part placed by m.
Vector3 BatchKey(const SceneFile& f, const ScenePart& part, const Matrix& m) {
  // The centre is averaged in the part's own space and transformed once; w = 1 lets the
  // translation count, so equal parts placed apart get different keys.
  const Vector3 c = VertexCentre(f, part);
  const Vector4 p = TransformFull({c.x, c.y, c.z, 1.0f}, m);
  const float k = md::Data().batchCentreFactor;
  return {p.x * k, p.y * k, p.z * k};
}

}  // namespace

// Row 3 of m holds the translation: a point passes w = 1 to receive it, a direction w = 0 to leave
// it out.
Vector4 TransformFull(const Vector4& p, const Matrix& m) {
  Vector4 r;
  r.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + p.w * m.m[3][0];
  r.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + p.w * m.m[3][1];
  r.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + p.w * m.m[3][2];
  r.w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + p.w * m.m[3][3];
  return r;
}

Scene& SceneRecord() { return g_scene; }
SceneTextureSet& SceneTextureTable() { return g_sceneTextures; }

SceneObjectKind ClassifyObjectName(const char* name) {
  const auto& md = md::Data();
  const struct {
    const std::string& prefix;
    size_t length;
    SceneObjectKind kind;
  } kTable[] = {
      {md.objectPrefixKind0, 4, 0},  {md.objectPrefixKind1, 6, 1}, {md.objectPrefixKind2, 4, 2},
      {md.objectPrefixKind5, 4, 5},  {md.objectPrefixKind6, 6, 6}, {md.objectPrefixKind7, 10, 7},
      {md.objectPrefixKind9, 10, 9}, {md.objectPrefixKind8, 4, 8}, {md.objectPrefixKind4, 9, 4}};
  // The first match wins, so the table's order is part of the rule: kind 9 is tried before kind 8,
  // and kind 4 last.
  for (const auto& entry : kTable) {
    if (PrefixMatches(name, entry.prefix, entry.length)) return entry.kind;
  }
  return kKindUnnamed;
}

// Packs the normal into 32 bits. Each encoding word serves twice: its low five bits are the
// field's shift, and the whole word read as a float is the scale.
uint32_t EncodeNormal(const Vector3& n) {
  const auto& words = md::Data().normalEncoding;
  const float components[3] = {n.x, n.y, n.z};
  uint32_t shifts[4] = {words[0] & 31u, words[1] & 31u, words[2] & 31u, 32u};
  uint32_t out = 0;
  for (int k = 0; k < 3; ++k) {
    // A field reaches up to the next field's shift, the last one to bit 32. Shifts of 0, 11 and
    // 22, for example, give widths of 11, 11 and 10. A next shift that is not higher lets the
    // field run to bit 32.
    const uint32_t width = shifts[k + 1] > shifts[k] ? shifts[k + 1] - shifts[k] : 32 - shifts[k];
    const float scaled = std::nearbyint(components[k] * std::bit_cast<float>(words[k]));
    // Each field saturates to its own signed range, so a scaled sign never wraps.
    const int64_t high = (int64_t{1} << (width - 1)) - 1;
    const int64_t low = -(int64_t{1} << (width - 1));
    int64_t v = 0;
    // Converting a NaN to an integer is undefined, so it leaves v at 0.
    if (!std::isnan(scaled)) {
      v = scaled >= static_cast<float>(high)  ? high
          : scaled <= static_cast<float>(low) ? low
                                              : static_cast<int64_t>(scaled);
    }
    // Shifting a 32-bit value by 32 is undefined, hence the separate full mask. Masking keeps the
    // two's complement bits of a negative value: -1 in 11 bits is 0x7FF.
    const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    out |= (static_cast<uint32_t>(v) & mask) << shifts[k];
  }
  return out;
}

// Converts by cutting mantissa bits off, without rounding. The exponent bias falls from 127 to 15,
// a difference of 112: 1.0 has e = 127 and becomes 15 << 10, which is 0x3C00.
uint16_t FloatToHalf(float value) {
  const uint32_t f = std::bit_cast<uint32_t>(value);
  const uint32_t e = (f >> 23) & 0xFF;
  const uint32_t m = (f >> 13) & 0x3FF;
  uint32_t magnitude = 0;
  if (e == 255 || std::isnan(value) || std::fabs(value) > 65504.0f) {
    // Infinity, NaN and values beyond 65504 share this one pattern and keep their sign, so -70000
    // gives 0xFFFF.
    magnitude = 0x7FFF;
  } else if (e >= 113) {
    magnitude = ((e - 112) << 10) | m;
  } else if (e >= 82) {
    // Too small for a normal half: the implicit leading bit is made explicit and shifted down.
    // 2^-15 has e = 112 and gives 0x400 >> 1 = 0x200. The bound of 82 keeps the shift at 31 or
    // less; anything smaller becomes a signed zero.
    magnitude = (m | 0x400) >> (113 - e);
  }
  return static_cast<uint16_t>(magnitude | ((f >> 16) & 0x8000));
}

void ComputeRecordBounds(SceneBatchInfo& info, const SceneBatch& batch, const SceneFile& file) {
  const auto& md = md::Data();
  Vector4 lo{md.boundsStartMin, md.boundsStartMin, md.boundsStartMin, 1.0f};
  Vector4 hi{md.boundsStartMax, md.boundsStartMax, md.boundsStartMax, 1.0f};
  bool first = true;
  for (size_t i = 0; i < batch.parts.size(); ++i) {
    const ScenePart& part = file.parts[batch.parts[i]];
    for (uint32_t v = 0; v < part.vertexCount; ++v) {
      const Vector3& s = file.vertices[part.firstVertex + v].position;
      Vector4 p{s.x, s.y, s.z, 1.0f};
      // Must agree with BuildBatches, which also writes kind 0 vertices untransformed; otherwise
      // the box would not enclose what is drawn.
      if (info.kind != 0) p = TransformFull(p, batch.matrices[i]);
      // The first vertex replaces the starting values, so those survive only in a batch without
      // vertices.
      if (first) {
        lo = hi = p;
        first = false;
      }
      if (p.x <= lo.x) lo.x = p.x;
      if (p.y <= lo.y) lo.y = p.y;
      if (p.z <= lo.z) lo.z = p.z;
      if (p.x >= hi.x) hi.x = p.x;
      if (p.y >= hi.y) hi.y = p.y;
      if (p.z >= hi.z) hi.z = p.z;
    }
  }
  info.min = lo;
  info.max = hi;
}

loom::gpu::D3DTexture* Scene::FindTexture(const char* name) const {
  // The module's format takes the name for its %s only: a name is never read as a format.
  std::string text = FormatOneString(md::Data().sceneTextureNameFormat, name, 64);
  for (char& c : text) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    // The text "wall-01.dds" turns into "WALL_01_DDS"; the lookup below uses this form.
    c = letter || digit ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c) : '_';
  }
  return SceneTextures().GetResource(text.c_str());
}

void Scene::BindTextures() {
  const auto& md = md::Data();
  SceneTextureSet& t = g_sceneTextures;
  // The table holds pointers found in the bundle, so it is emptied before the bundle is destroyed.
  t = SceneTextureSet{};
  SceneTextures().Destroy();
  // A set top bit is a failed result code.
  if ((SceneTextures().Create(md.sceneBundleFile) & 0x80000000u) != 0) {
    DiscErrorLoop(md.sceneBundleFile);
  }
  // Without a loaded file the bundle is still renewed, but the table stays empty.
  if (!loaded) return;
  t.hasTable = true;
  t.table.assign(file.textureNames.size(), nullptr);
  for (size_t i = 0; i < file.textureNames.size(); ++i) {
    const char* name = file.Name(file.textureNames[i]);
    t.table[i] = FindTexture(name);
    // Compares the file's own name, not the formatted one. If several entries match, the last
    // index is kept.
    if (SameNameIgnoringCase(name, md.alternatingTextureNameA)) {
      t.alternatingA = static_cast<int32_t>(i);
    } else if (SameNameIgnoringCase(name, md.alternatingTextureNameB)) {
      t.alternatingB = static_cast<int32_t>(i);
    }
  }
  t.nebula = FindTexture(md.nebulaTextureName.c_str());
}

// Releases both buffers before the assignment overwrites their pointers. The texture bundle stays
// as it is; BindTextures replaces it.
void Scene::Reset() {
  g_sceneTextures = SceneTextureSet{};
  if (vertexBuffer != nullptr) gpu::D3DResource_Release(vertexBuffer);
  if (indexBuffer != nullptr) gpu::D3DResource_Release(indexBuffer);
  *this = Scene{};
  // A default Scene has 0 in these slots, which is a real batch index; -1 is not.
  kind7Batches.fill(-1);
}

bool Scene::Load(std::string_view fileName) {
  const auto& md = md::Data();
  // Lights, path groups and draw records are appended to below, so a reload has to begin with an
  // empty scene.
  Reset();
  std::vector<uint8_t> bytes;
  {
    FileHandleSlot slot;
    if (!OpenFileOrDie(slot, fileName, false)) return false;
    const uint64_t size = slot.file->Size();
    // The read takes a 32-bit size, and the cast below would cut a larger one short.
    if (size > std::numeric_limits<uint32_t>::max()) DiscErrorLoop(fileName);
    bytes.resize(size);
    if (!ReadFileOrDie(slot, bytes.data(), static_cast<uint32_t>(size))) return false;
  }
  std::string why;
  auto parsed = ParseSceneFile(bytes, &why);
  if (!parsed) {
    LOOM_LOG_ERROR("render", "scene file {}: {}", fileName, why);
    DiscErrorLoop(fileName);
  }
  file = std::move(*parsed);
  loaded = true;
  // Needs both file and loaded to be set, since it returns early without the flag and takes the
  // texture names from the file.
  BindTextures();

  const float s = md.sceneScale;
  objectKinds.assign(file.objects.size(), kKindUnnamed);
  for (size_t i = 0; i < file.objects.size(); ++i) {
    SceneObject& o = file.objects[i];
    const SceneObjectKind kind = ClassifyObjectName(file.Name(o.name));
    objectKinds[i] = kind;
    // Kinds 7 to 9 lose their translation but keep their rotation, so their vertices are baked
    // around the origin.
    if (kind >= 7 && kind <= 9) {
      o.matrix.m[3][0] = o.matrix.m[3][1] = o.matrix.m[3][2] = 0.0f;
    }
    // Scales the translation along with the axes, so the whole scene shrinks or grows about the
    // origin. Lights are added afterwards and thus take the scaled position.
    ScaleColumns(o.matrix, s);
    if (kind == 2 || kind == 5) {
      lights.push_back({o.matrix.Row(3), kSceneLightColour, md.sceneLightSize});
    }
  }

  for (uint32_t j = 0; j < file.paths.size(); ++j) {
    ScenePath& path = file.paths[j];
    // Drops the last point of a longer path for good, as the record itself is changed: 5 points
    // become 4, while a single point is kept.
    if (path.pointCount > 1) --path.pointCount;
    Matrix placed = path.matrix;
    // Scales a copy; path.matrix keeps its file values, whereas the points are overwritten with
    // their placed positions.
    ScaleColumns(placed, s);
    for (uint32_t k = 0; k < path.pointCount; ++k) {
      Vector3& point = file.pathPoints[path.firstPoint + k];
      const Vector4 p = TransformFull({point.x, point.y, point.z, 1.0f}, placed);
      const float r = 1.0f / p.w;
      point = {p.x * r, p.y * r, p.z * r};
    }
    const char* name = file.Name(path.name);
    // A path whose group is full goes on to the remaining tests and, if none takes it, is in no
    // group.
    if (PrefixMatches(name, md.pathPrefixGroup0, 3) && pathGroup0Count < pathGroup0.size()) {
      pathGroup0[pathGroup0Count++] = j;
    } else if (PrefixMatches(name, md.objectPrefixKind8, 4) &&
               pathGroup8Count < pathGroup8.size()) {
      pathGroup8[pathGroup8Count++] = j;
    } else if (PrefixMatches(name, md.objectPrefixKind9, 10) &&
               pathGroup9Count < pathGroup9.size()) {
      pathGroup9[pathGroup9Count++] = j;
    }
  }

  // Stable, so batching does not depend on the sort the platform's library has.
  objectOrder.resize(file.objects.size());
  for (uint32_t i = 0; i < objectOrder.size(); ++i) objectOrder[i] = i;
  std::stable_sort(objectOrder.begin(), objectOrder.end(),
                   [this](uint32_t a, uint32_t b) { return objectKinds[a] < objectKinds[b]; });
  return BuildBatches();
}

// Works in three passes: collect parts into batches, write the geometry, then make the draw
// records. The sizes must be known before the buffers can be made, so nothing is written during
// the first pass.
bool Scene::BuildBatches() {
  const auto& md = md::Data();
  // Ten slots per texture, one for each kind: texture 3 with kind 7 is group 37, and g / 10 and g
  // % 10 give the two back.
  const size_t groupCount = 10 * file.textureNames.size();
  std::vector<std::vector<SceneBatch>> groups(groupCount);
  uint64_t triangleTotal = 0;
  uint64_t vertexTotal = 0;
  for (const uint32_t o : objectOrder) {
    const SceneObject& object = file.objects[o];
    const SceneObjectKind kind = objectKinds[o];
    const SceneMesh& mesh = file.meshes[object.mesh];
    for (uint32_t p = mesh.firstPart; p < mesh.firstPart + mesh.partCount; ++p) {
      const ScenePart& part = file.parts[p];
      // Also keeps the group index below in range.
      if (!file.TextureValid(part)) continue;
      std::vector<SceneBatch>& group = groups[10 * size_t(part.textureIndex) + kind];
      const Vector3 key = BatchKey(file, part, object.matrix);
      SceneBatch* joined = nullptr;
      for (SceneBatch& batch : group) {
        // The test is a dot product of the two keys, not a distance, and the first batch under the
        // threshold wins. The terms are added x, z, y; another order could round differently and
        // move a borderline part to another batch.
        float d = batch.centre.x * key.x;
        d += batch.centre.z * key.z;
        d += batch.centre.y * key.y;
        if (d < md.batchThreshold) {
          joined = &batch;
          break;
        }
      }
      if (joined == nullptr) {
        joined = &group.emplace_back();
        // The first part's key stays the batch's centre; parts that join later do not shift it, so
        // object order affects the batching.
        joined->centre = key;
      }
      joined->parts.push_back(p);
      joined->matrices.push_back(object.matrix);
      joined->triangleTotal += part.triangleCount;
      joined->vertexTotal += part.vertexCount;
      triangleTotal += part.triangleCount;
      vertexTotal += part.vertexCount;
    }
  }
  // A triangle takes three 4-byte indices and a vertex 20 bytes. The totals are 64-bit so that
  // this check sees sizes too large for the 32-bit arguments below.
  if (triangleTotal * 12 > UINT32_MAX || vertexTotal * 20 > UINT32_MAX) return false;
  indexBuffer = MakeIndexBuffer(static_cast<uint32_t>(triangleTotal * 12), 6);
  if (indexBuffer == nullptr) return false;
  vertexBuffer = MakeVertexBuffer(static_cast<uint32_t>(vertexTotal * 20));
  if (vertexBuffer == nullptr) return false;
  auto* indices = static_cast<uint32_t*>(gpu::D3DIndexBuffer_Lock(indexBuffer, 0, 0, 0));
  auto* vertices = static_cast<SceneGpuVertex*>(gpu::D3DVertexBuffer_Lock(vertexBuffer, 0, 0, 0));
  if (indices == nullptr || vertices == nullptr) return false;

  uint32_t r = 0;
  uint32_t v = 0;
  for (size_t g = 0; g < groupCount; ++g) {
    const SceneObjectKind kind = static_cast<SceneObjectKind>(g % 10);
    for (SceneBatch& batch : groups[g]) {
      batch.firstTriangle = r;
      batch.firstVertex = v;
      for (size_t i = 0; i < batch.parts.size(); ++i) {
        const ScenePart& part = file.parts[batch.parts[i]];
        const Matrix& m = batch.matrices[i];
        for (uint32_t t = 0; t < part.triangleCount; ++t, ++r) {
          const SceneTriangle& tri = file.triangles[part.firstTriangle + t];
          // Part indices count from the part's own first vertex; adding v makes them absolute, so
          // 0, 1, 2 become 100, 101, 102 when v is 100. The triangles must therefore be written
          // before the vertex loop advances v.
          indices[3 * r] = tri.a + v;
          indices[3 * r + 1] = tri.b + v;
          indices[3 * r + 2] = tri.c + v;
        }
        for (uint32_t k = 0; k < part.vertexCount; ++k, ++v) {
          const SceneVertex& in = file.vertices[part.firstVertex + k];
          Vector3 p = in.position;
          Vector3 n = in.normal;
          // Kind 0 keeps the file's coordinates. For the others, w = 0 keeps the translation out
          // of the normal.
          if (kind != 0) {
            const Vector4 pp = TransformFull({p.x, p.y, p.z, 1.0f}, m);
            const Vector4 nn = TransformFull({n.x, n.y, n.z, 0.0f}, m);
            p = {pp.x, pp.y, pp.z};
            n = {nn.x, nn.y, nn.z};
          }
          vertices[v] = {p.x, p.y, p.z, EncodeNormal(n), FloatToHalf(in.u), FloatToHalf(in.v)};
        }
      }
    }
  }
  gpu::D3DIndexBuffer_Unlock(indexBuffer);
  gpu::D3DVertexBuffer_Unlock(vertexBuffer);

  kind7Count = kind8Count = kind9Count = 0;
  for (size_t g = 0; g < groupCount; ++g) {
    for (const SceneBatch& batch : groups[g]) {
      // Batches without triangles get no record, so an index into batchInfos is not a count of
      // batches made.
      if (batch.triangleTotal == 0) continue;
      const auto index = static_cast<int32_t>(batchInfos.size());
      SceneBatchInfo& info = batchInfos.emplace_back();
      info.kind = static_cast<SceneObjectKind>(g % 10);
      info.textureIndex = static_cast<uint32_t>(g / 10);
      info.firstTriangle = batch.firstTriangle;
      info.triangleCount = batch.triangleTotal;
      // These lists hold 16, 4 and 4 indices. A batch beyond that still gets its draw record but
      // is not listed or counted.
      if (info.kind == 7 && kind7Count < kind7Batches.size()) kind7Batches[kind7Count++] = index;
      if (info.kind == 8 && kind8Count < kind8Batches.size()) kind8Batches[kind8Count++] = index;
      if (info.kind == 9 && kind9Count < kind9Batches.size()) kind9Batches[kind9Count++] = index;
      // Reads info.kind, so it has to follow the assignment above.
      ComputeRecordBounds(info, batch, file);
    }
  }
  return true;
}

}  // namespace game
