// game/render/scene_file.h: the static scene's file, read once into native arrays.
//
// The file (big-endian, no magic, no padding): nine u32 counts (textures, meshes, parts,
// triangles, vertices, objects, reserved, paths, path points), then the sections texture
// names (u32 pool offsets), vertices (32 bytes), triangles (12), parts (20), meshes (8),
// objects (76), path points (12), paths (80), and the string pool to the end of the file.
// Everything is checked before use: sections against the file, every mesh, part, triangle,
// vertex and point range, triangle indices against their part, names inside the pool with a
// NUL, and 10 x textureCount within 32 bits. A file that fails gives a reason and no scene.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "game/foundation/matrix.h"

namespace game {

struct SceneVertex {
  Vector3 position;
  Vector3 normal;
  float u = 0.0f;
  float v = 0.0f;
};

struct SceneTriangle {
  uint32_t a = 0, b = 0, c = 0;  // from the part's first vertex
};

struct ScenePart {
  int32_t textureIndex = -1;  // negative or past the texture names: not drawn
  uint32_t firstTriangle = 0;
  uint32_t triangleCount = 0;
  uint32_t firstVertex = 0;
  uint32_t vertexCount = 0;
};

struct SceneMesh {
  uint32_t partCount = 0;
  uint32_t firstPart = 0;
};

struct SceneObject {
  uint32_t name = 0;  // pool offset
  uint32_t mesh = 0;
  Matrix matrix;
};

struct ScenePath {
  uint32_t name = 0;
  Matrix matrix;
  uint32_t firstPoint = 0;
  uint32_t pointCount = 0;
};

constexpr uint32_t kSceneHeaderSize = 36;

struct SceneFile {
  std::vector<uint32_t> textureNames;
  std::vector<SceneVertex> vertices;
  std::vector<SceneTriangle> triangles;
  std::vector<ScenePart> parts;
  std::vector<SceneMesh> meshes;
  std::vector<SceneObject> objects;
  std::vector<Vector3> pathPoints;
  std::vector<ScenePath> paths;
  std::string stringPool;

  bool TextureValid(const ScenePart& part) const {
    return part.textureIndex >= 0 && static_cast<uint64_t>(part.textureIndex) < textureNames.size();
  }
  // The NUL-terminated name at a pool offset the parser has checked.
  const char* Name(uint32_t offset) const { return stringPool.c_str() + offset; }
};

std::optional<SceneFile> ParseSceneFile(std::span<const uint8_t> bytes, std::string* why);

}  // namespace game
