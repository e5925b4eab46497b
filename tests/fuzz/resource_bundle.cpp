// A resource bundle comes from the disc: whatever its bytes, the bundle is refused whole or
// every texture it hands out lies inside its data part.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "game/render/packed_resource.h"
#include "runtime/gpu/d3d_resources.h"
#include "runtime/gpu/texture_format.h"
#include "tests/game/foundation/memory_game_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  game::testing::MemoryGameFiles files;
  files.Add("game:\\f.xpr", std::string_view(reinterpret_cast<const char*>(data), size));
  game::PackedResource bundle;
  if (bundle.Create("game:\\f.xpr") != 0) {
    if (bundle.entryCount() != 0 || bundle.dataPart() != nullptr) std::abort();
    return 0;
  }
  // Names are looked up the way the scene and the UI do.
  for (const char* name : {"A", "SKY", "", "NEBULA"}) {
    const loom::gpu::D3DTexture* t = bundle.GetResource(name);
    if (t == nullptr) continue;
    const auto start = reinterpret_cast<uintptr_t>(bundle.dataPart());
    if (t->baseAddress < start || t->baseAddress > start + bundle.dataSize()) std::abort();
  }
  return 0;
}
