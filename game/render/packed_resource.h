// game/render/packed_resource.h: resource bundles, one file of named resources (the scene's and
// the UI's textures), loaded whole and searched by name.
#pragma once

#include <cstdint>
#include <string_view>

namespace loom::gpu {
struct D3DTexture;
}

namespace game {

class PackedResource {
 public:
  // Loads the bundle file; 0, or E_FAIL (0x80004005) when it cannot be opened or read. Expects
  // an empty bundle.
  int32_t Create(std::string_view path);
  // The texture of that name, letters compared without regard to case; null when the bundle
  // holds none.
  loom::gpu::D3DTexture* GetResource(std::string_view name) const;
  // Frees what Create loaded; harmless on an empty bundle.
  void Destroy();
};

}  // namespace game
