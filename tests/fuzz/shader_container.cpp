// Shader files and the effect image come from the disc: the container reader and the effect
// reader check every size and offset before they read.
#include "runtime/gpu/shader_container.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "runtime/gpu/effect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why;
  (void)loom::gpu::ParseShaderContainer(std::span<const uint8_t>(data, size), &why);
  loom::gpu::D3DXEffect* effect = nullptr;
  if (loom::gpu::D3DXCreateEffect(nullptr, data, size, 0, &effect) == loom::gpu::kOk) {
    for (const std::string& name : effect->parameters()) (void)effect->FindParameter(name);
  }
  delete effect;
  return 0;
}
