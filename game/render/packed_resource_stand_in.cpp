#include "game/foundation/not_built_yet.h"
#include "game/render/packed_resource.h"

namespace game {

// Until bundles are read: every bundle loads and holds nothing, so its users find no textures
// and draw untextured.
int32_t PackedResource::Create(std::string_view) {
  NotBuiltYet("render", "PackedResource::Create");
  return 0;
}

loom::gpu::D3DTexture* PackedResource::GetResource(std::string_view) const {
  NotBuiltYet("render", "PackedResource::GetResource");
  return nullptr;
}

void PackedResource::Destroy() { NotBuiltYet("render", "PackedResource::Destroy"); }

}  // namespace game
