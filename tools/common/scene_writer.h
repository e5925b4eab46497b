// tools/common/scene_writer.h: scene files as the synthetic data and the tests make them:
// records in native form, names pooled, written big-endian in the file's section order.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/render/scene_file.h"
#include "runtime/memory/endian.h"

namespace tools {

class SceneWriter {
 public:
  // The pool offset of a name (added once).
  uint32_t Name(const std::string& name) {
    const size_t at = pool_.find(name + '\0');
    if (at != std::string::npos && (at == 0 || pool_[at - 1] == '\0')) {
      return static_cast<uint32_t>(at);
    }
    const auto offset = static_cast<uint32_t>(pool_.size());
    pool_ += name;
    pool_ += '\0';
    return offset;
  }
  uint32_t AddTexture(const std::string& name) {
    file.textureNames.push_back(Name(name));
    return static_cast<uint32_t>(file.textureNames.size() - 1);
  }
  void AddObject(const std::string& name, uint32_t mesh, const game::Matrix& m) {
    file.objects.push_back({Name(name), mesh, m});
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> out;
    auto u32 = [&out](uint32_t v) {
      out.resize(out.size() + 4);
      loom::memory::WriteBE32(out.data() + out.size() - 4, v);
    };
    auto f32 = [&out](float v) {
      out.resize(out.size() + 4);
      loom::memory::WriteBEFloat(out.data() + out.size() - 4, v);
    };
    auto v3 = [&f32](const game::Vector3& v) {
      f32(v.x);
      f32(v.y);
      f32(v.z);
    };
    auto m44 = [&f32](const game::Matrix& m) {
      for (const auto& row : m.m) {
        for (float value : row) f32(value);
      }
    };
    const game::SceneFile& f = file;
    for (size_t count :
         {f.textureNames.size(), f.meshes.size(), f.parts.size(), f.triangles.size(),
          f.vertices.size(), f.objects.size(), size_t{0}, f.paths.size(), f.pathPoints.size()}) {
      u32(static_cast<uint32_t>(count));
    }
    for (uint32_t name : f.textureNames) u32(name);
    for (const game::SceneVertex& v : f.vertices) {
      v3(v.position);
      v3(v.normal);
      f32(v.u);
      f32(v.v);
    }
    for (const game::SceneTriangle& t : f.triangles) {
      u32(t.a);
      u32(t.b);
      u32(t.c);
    }
    for (const game::ScenePart& p : f.parts) {
      u32(static_cast<uint32_t>(p.textureIndex));
      u32(p.firstTriangle);
      u32(p.triangleCount);
      u32(p.firstVertex);
      u32(p.vertexCount);
    }
    for (const game::SceneMesh& m : f.meshes) {
      u32(m.partCount);
      u32(m.firstPart);
    }
    for (const game::SceneObject& o : f.objects) {
      u32(o.name);
      u32(0);
      u32(o.mesh);
      m44(o.matrix);
    }
    for (const game::Vector3& p : f.pathPoints) v3(p);
    for (const game::ScenePath& p : f.paths) {
      u32(p.name);
      u32(0);
      m44(p.matrix);
      u32(p.firstPoint);
      u32(p.pointCount);
    }
    out.insert(out.end(), pool_.begin(), pool_.end());
    return out;
  }

  game::SceneFile file;  // stringPool unused: names go through Name()

 private:
  std::string pool_;
};

// A square of two triangles in the x-z plane around the origin, facing up, as one part.
inline uint32_t AddQuadMesh(SceneWriter& w, int32_t texture, float half) {
  auto& f = w.file;
  const auto firstVertex = static_cast<uint32_t>(f.vertices.size());
  const auto firstTriangle = static_cast<uint32_t>(f.triangles.size());
  const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
  for (int i = 0; i < 4; ++i) {
    f.vertices.push_back({{corners[i][0], 0.0f, corners[i][1]},
                          {0.0f, 1.0f, 0.0f},
                          i == 1 || i == 2 ? 1.0f : 0.0f,
                          i >= 2 ? 1.0f : 0.0f});
  }
  f.triangles.push_back({0, 2, 1});
  f.triangles.push_back({0, 3, 2});
  f.parts.push_back({texture, firstTriangle, 2, firstVertex, 4});
  f.meshes.push_back({1, static_cast<uint32_t>(f.parts.size() - 1)});
  return static_cast<uint32_t>(f.meshes.size() - 1);
}

// One face of four corners around `centre` spanned by u and v (half extents), facing along
// `normal`, wound as the quad above (clockwise seen from the side it faces). `base` is the
// index of its first vertex within its part.
inline void AddFace(game::SceneFile& f, uint32_t base, const game::Vector3& centre,
                    const game::Vector3& u, const game::Vector3& v, const game::Vector3& normal) {
  const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (const auto& sign : signs) {
    const float a = sign[0];
    const float b = sign[1];
    f.vertices.push_back(
        {{centre.x + a * u.x + b * v.x, centre.y + a * u.y + b * v.y, centre.z + a * u.z + b * v.z},
         normal,
         a > 0 ? 1.0f : 0.0f,
         b > 0 ? 0.0f : 1.0f});
  }
  // u x v against the normal decides which order faces it.
  const game::Vector3 c{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  if (c.x * normal.x + c.y * normal.y + c.z * normal.z < 0.0f) {
    f.triangles.push_back({base, base + 2, base + 1});
    f.triangles.push_back({base, base + 3, base + 2});
  } else {
    f.triangles.push_back({base, base + 1, base + 2});
    f.triangles.push_back({base, base + 2, base + 3});
  }
}

// A box standing on its origin (y from 0 to 2 x hy), six outward faces, as one part.
inline uint32_t AddBoxMesh(SceneWriter& w, int32_t texture, float hx, float hy, float hz) {
  auto& f = w.file;
  const auto firstVertex = static_cast<uint32_t>(f.vertices.size());
  const auto firstTriangle = static_cast<uint32_t>(f.triangles.size());
  struct Side {
    game::Vector3 centre, u, v, normal;
  };
  const Side sides[6] = {{{0, 2 * hy, 0}, {hx, 0, 0}, {0, 0, hz}, {0, 1, 0}},
                         {{0, 0, 0}, {hx, 0, 0}, {0, 0, hz}, {0, -1, 0}},
                         {{hx, hy, 0}, {0, 0, hz}, {0, hy, 0}, {1, 0, 0}},
                         {{-hx, hy, 0}, {0, 0, hz}, {0, hy, 0}, {-1, 0, 0}},
                         {{0, hy, hz}, {hx, 0, 0}, {0, hy, 0}, {0, 0, 1}},
                         {{0, hy, -hz}, {hx, 0, 0}, {0, hy, 0}, {0, 0, -1}}};
  for (uint32_t i = 0; i < 6; ++i) {
    AddFace(f, 4 * i, sides[i].centre, sides[i].u, sides[i].v, sides[i].normal);
  }
  f.parts.push_back({texture, firstTriangle, 12, firstVertex, 24});
  f.meshes.push_back({1, static_cast<uint32_t>(f.parts.size() - 1)});
  return static_cast<uint32_t>(f.meshes.size() - 1);
}

// A dome of radius 1 around the origin from a little below the horizon to the zenith, seen
// from inside; v runs from 0 at the zenith to 1 at its rim.
inline uint32_t AddDomeMesh(SceneWriter& w, int32_t texture, uint32_t segments, uint32_t rings) {
  auto& f = w.file;
  const auto firstVertex = static_cast<uint32_t>(f.vertices.size());
  const auto firstTriangle = static_cast<uint32_t>(f.triangles.size());
  const float pi = 3.14159265f;
  const float lowest = -0.25f;
  for (uint32_t r = 0; r <= rings; ++r) {
    const float t = static_cast<float>(r) / static_cast<float>(rings);
    const float elevation = pi / 2 - t * (pi / 2 - lowest);
    for (uint32_t s = 0; s <= segments; ++s) {
      const float azimuth = 2 * pi * static_cast<float>(s) / static_cast<float>(segments);
      const game::Vector3 p{std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                            std::cos(elevation) * std::sin(azimuth)};
      f.vertices.push_back(
          {p, {-p.x, -p.y, -p.z}, static_cast<float>(s) / static_cast<float>(segments), t});
    }
  }
  const uint32_t row = segments + 1;
  for (uint32_t r = 0; r < rings; ++r) {
    for (uint32_t s = 0; s < segments; ++s) {
      const uint32_t a = r * row + s;
      f.triangles.push_back({a, a + row, a + 1});
      f.triangles.push_back({a + 1, a + row, a + row + 1});
    }
  }
  const auto triangles = static_cast<uint32_t>(f.triangles.size()) - firstTriangle;
  const auto vertices = static_cast<uint32_t>(f.vertices.size()) - firstVertex;
  f.parts.push_back({texture, firstTriangle, triangles, firstVertex, vertices});
  f.meshes.push_back({1, static_cast<uint32_t>(f.parts.size() - 1)});
  return static_cast<uint32_t>(f.meshes.size() - 1);
}

// A closed path of `points` points on a circle of `radius` around (x, z) at height y, in the
// file's form: the first point repeated at its end (the load drops it again).
inline void AddLoopPath(SceneWriter& w, const std::string& name, uint32_t points, float x, float y,
                        float z, float radius) {
  auto& f = w.file;
  const auto first = static_cast<uint32_t>(f.pathPoints.size());
  const float pi = 3.14159265f;
  for (uint32_t k = 0; k <= points; ++k) {
    const float a = 2 * pi * static_cast<float>(k % points) / static_cast<float>(points);
    f.pathPoints.push_back({x + radius * std::cos(a), y, z + radius * std::sin(a)});
  }
  f.paths.push_back({w.Name(name), game::Matrix::Identity(), first, points + 1});
}

}  // namespace tools
