// tools/common/scene_writer.h: scene files as the synthetic data and the tests make them:
// records in native form, names pooled, written big-endian in the file's section order.
#pragma once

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

}  // namespace tools
