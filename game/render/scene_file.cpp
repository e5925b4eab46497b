/*
 * Turns the bytes of a big-endian scene file into a SceneFile of native arrays, or into a reason
 * and no scene. ParseSceneFile reads the header counts, checks that the sections they imply fit in
 * the bytes, and then walks those sections in file order with a Reader. The bytes left after the
 * last section become the string pool. Check runs last, over the filled arrays, because its tests
 * compare one array with another and names with the pool.
 */
#include "game/render/scene_file.h"

#include <cstring>

#include "runtime/memory/endian.h"

namespace game {
namespace {

using loom::memory::ReadBE32;
using loom::memory::ReadBEFloat;

// A moving pointer that tests no bounds: whoever makes one must first know that the bytes it will
// read are there.
struct Reader {
  const uint8_t* p;
  uint32_t U32() {
    const uint32_t v = ReadBE32(p);
    p += 4;
    return v;
  }
  float F32() {
    const float v = ReadBEFloat(p);
    p += 4;
    return v;
  }
  Vector3 V3() {
    Vector3 v;
    v.x = F32();
    v.y = F32();
    v.z = F32();
    return v;
  }
  Matrix M44() {
    Matrix m;
    for (auto& row : m.m) {
      for (float& value : row) value = F32();
    }
    return m;
  }
};

// Returns false so that Check can leave with one statement; a null `why` drops the text.
bool Fail(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

// first + count within total, in 64 bits.
bool Within(uint64_t first, uint64_t count, uint64_t total) { return first + count <= total; }

// The offset is tested first, so the subtraction cannot wrap. In a pool of four bytes 'a', 'b',
// NUL, 'c', offsets 0 to 2 pass and 3 fails, as no NUL follows it.
bool NameInPool(const std::string& pool, uint32_t offset) {
  return offset < pool.size() && std::memchr(pool.data() + offset, 0, pool.size() - offset);
}

// Stops at the first fault found. A part's textureIndex is not tested here, since
// SceneFile::TextureValid decides on it at use.
bool Check(const SceneFile& f, std::string* why) {
  for (size_t i = 0; i < f.textureNames.size(); ++i) {
    if (!NameInPool(f.stringPool, f.textureNames[i])) {
      return Fail(why, "texture name " + std::to_string(i) + " outside the string pool");
    }
  }
  for (size_t i = 0; i < f.meshes.size(); ++i) {
    if (!Within(f.meshes[i].firstPart, f.meshes[i].partCount, f.parts.size())) {
      return Fail(why, "mesh " + std::to_string(i) + " runs past the parts");
    }
  }
  for (size_t i = 0; i < f.parts.size(); ++i) {
    const ScenePart& p = f.parts[i];
    // This must come before the loop below, which indexes the triangles without a test of its own.
    if (!Within(p.firstTriangle, p.triangleCount, f.triangles.size()) ||
        !Within(p.firstVertex, p.vertexCount, f.vertices.size())) {
      return Fail(why, "part " + std::to_string(i) + " runs past its triangles or vertices");
    }
    for (uint32_t t = 0; t < p.triangleCount; ++t) {
      const SceneTriangle& tri = f.triangles[p.firstTriangle + t];
      if (tri.a >= p.vertexCount || tri.b >= p.vertexCount || tri.c >= p.vertexCount) {
        return Fail(why, "a triangle of part " + std::to_string(i) + " names a vertex past it");
      }
    }
  }
  for (size_t i = 0; i < f.objects.size(); ++i) {
    if (f.objects[i].mesh >= f.meshes.size() || !NameInPool(f.stringPool, f.objects[i].name)) {
      return Fail(why, "object " + std::to_string(i) + " names no mesh or no name");
    }
  }
  for (size_t i = 0; i < f.paths.size(); ++i) {
    const ScenePath& p = f.paths[i];
    if (!Within(p.firstPoint, p.pointCount, f.pathPoints.size()) ||
        !NameInPool(f.stringPool, p.name)) {
      return Fail(why, "path " + std::to_string(i) + " runs past its points or has no name");
    }
  }
  return true;
}

}  // namespace

std::optional<SceneFile> ParseSceneFile(std::span<const uint8_t> bytes, std::string* why) {
  if (bytes.size() < kSceneHeaderSize) {
    Fail(why, "shorter than its header");
    return std::nullopt;
  }
  Reader header{bytes.data()};
  const uint32_t textureCount = header.U32();
  const uint32_t meshCount = header.U32();
  const uint32_t partCount = header.U32();
  const uint32_t triangleCount = header.U32();
  const uint32_t vertexCount = header.U32();
  const uint32_t objectCount = header.U32();
  // The reserved word is read and dropped to reach the path counts.
  header.U32();
  const uint32_t pathCount = header.U32();
  const uint32_t pathPointCount = header.U32();
  // The loader's batch table holds 10 groups per texture.
  if (uint64_t{textureCount} * 10 > INT32_MAX) {
    // 214,748,364 textures still pass with 2,147,483,640 groups; one more exceeds INT32_MAX.
    Fail(why, "too many textures");
    return std::nullopt;
  }
  // In 64 bits, eight 32-bit counts times at most 80 cannot overflow. One texture, three vertices,
  // and one triangle, part, mesh and object need 4 + 96 + 12 + 20 + 8 + 76 = 216 bytes after the
  // 36 of the header.
  const uint64_t sections = uint64_t{textureCount} * 4 + uint64_t{vertexCount} * 32 +
                            uint64_t{triangleCount} * 12 + uint64_t{partCount} * 20 +
                            uint64_t{meshCount} * 8 + uint64_t{objectCount} * 76 +
                            uint64_t{pathPointCount} * 12 + uint64_t{pathCount} * 80;
  if (kSceneHeaderSize + sections > bytes.size()) {
    Fail(why, "its sections run past the file");
    return std::nullopt;
  }
  SceneFile f;
  Reader r{bytes.data() + kSceneHeaderSize};
  f.textureNames.resize(textureCount);
  for (uint32_t& name : f.textureNames) name = r.U32();
  f.vertices.resize(vertexCount);
  for (SceneVertex& v : f.vertices) {
    v.position = r.V3();
    v.normal = r.V3();
    v.u = r.F32();
    v.v = r.F32();
  }
  f.triangles.resize(triangleCount);
  for (SceneTriangle& t : f.triangles) {
    t.a = r.U32();
    t.b = r.U32();
    t.c = r.U32();
  }
  f.parts.resize(partCount);
  for (ScenePart& p : f.parts) {
    // 0xFFFFFFFF becomes -1, which TextureValid refuses.
    p.textureIndex = static_cast<int32_t>(r.U32());
    p.firstTriangle = r.U32();
    p.triangleCount = r.U32();
    p.firstVertex = r.U32();
    p.vertexCount = r.U32();
  }
  f.meshes.resize(meshCount);
  for (SceneMesh& m : f.meshes) {
    // Meshes store the count before the first index, the reverse of parts and paths.
    m.partCount = r.U32();
    m.firstPart = r.U32();
  }
  f.objects.resize(objectCount);
  for (SceneObject& o : f.objects) {
    o.name = r.U32();
    r.U32();
    o.mesh = r.U32();
    o.matrix = r.M44();
  }
  f.pathPoints.resize(pathPointCount);
  for (Vector3& p : f.pathPoints) p = r.V3();
  f.paths.resize(pathCount);
  for (ScenePath& p : f.paths) {
    p.name = r.U32();
    r.U32();
    p.matrix = r.M44();
    p.firstPoint = r.U32();
    p.pointCount = r.U32();
  }
  // The reader now stands just past the paths, so the rest is the pool, embedded NULs included.
  f.stringPool.assign(reinterpret_cast<const char*>(r.p),
                      bytes.size() - static_cast<size_t>(r.p - bytes.data()));
  if (!Check(f, why)) return std::nullopt;
  return f;
}

}  // namespace game
