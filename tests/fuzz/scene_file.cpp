// A scene file is read once from the disc: whatever its bytes, the parser either refuses it or
// gives records whose every range and index it has checked.
#include "game/render/scene_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  const auto file = game::ParseSceneFile(std::span<const uint8_t>(data, size), &why);
  if (!file) return 0;
  // What the loader then reads must lie inside the arrays.
  for (const game::ScenePart& part : file->parts) {
    for (uint32_t t = 0; t < part.triangleCount; ++t) {
      const game::SceneTriangle& tri = file->triangles.at(part.firstTriangle + t);
      if (tri.a >= part.vertexCount) std::abort();
      (void)file->vertices.at(part.firstVertex + tri.a);
    }
  }
  for (const game::SceneObject& object : file->objects) {
    const game::SceneMesh& mesh = file->meshes.at(object.mesh);
    if (mesh.partCount != 0) (void)file->parts.at(mesh.firstPart + mesh.partCount - 1);
    (void)std::string(file->Name(object.name));
  }
  for (uint32_t name : file->textureNames) (void)std::string(file->Name(name));
  return 0;
}
