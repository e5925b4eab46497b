// tools/common/render_data.h: the renderer's data files as the synthetic data and the tests
// make them: effect images, the shader files that name a host program, and resource bundles
// (well-formed ones and, by editing their layout, malformed ones).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "game/render/packed_resource.h"
#include "runtime/gpu/d3d_constants.h"
#include "runtime/gpu/effect.h"
#include "runtime/gpu/shader_container.h"
#include "runtime/memory/endian.h"

namespace tools {

// "EFX1", the two counts, then the names, parameters first, each NUL-terminated.
inline std::vector<uint8_t> EffectImageBytes(const std::vector<std::string>& parameters,
                                             const std::vector<std::string>& techniques) {
  std::vector<uint8_t> bytes(12);
  loom::memory::WriteBE32(bytes.data(), loom::gpu::kEffectMagic);
  loom::memory::WriteBE32(bytes.data() + 4, static_cast<uint32_t>(parameters.size()));
  loom::memory::WriteBE32(bytes.data() + 8, static_cast<uint32_t>(techniques.size()));
  for (const auto* names : {&parameters, &techniques}) {
    for (const std::string& name : *names) {
      bytes.insert(bytes.end(), name.begin(), name.end());
      bytes.push_back(0);
    }
  }
  return bytes;
}

// A compiled shader file of this device: a container naming `program`.
inline std::vector<uint8_t> ShaderFileBytes(loom::gpu::ShaderStage stage, uint32_t program) {
  return loom::gpu::BuildHostShaderContainer(stage, program);
}

// One resource of a bundle. A texture is written with the 52-byte header of the game's
// bundles; `texels` land in the data part as given (8:8:8:8 texels as big-endian ARGB words).
inline constexpr uint32_t kBundleTextureType = 0x54583244u;  // "TX2D"
// Each texture's texels start on this boundary of the data part.
inline constexpr uint32_t kBundleTexelAlignment = 256;

struct BundleResource {
  std::string name;
  uint32_t type = kBundleTextureType;
  uint32_t format = loom::gpu::kFormatARGB8Linear;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t levels = 1;
  std::vector<uint8_t> texels;  // or, for another type, its header bytes
};

struct BundleLayout {
  std::vector<uint8_t> header;  // the header part
  std::vector<uint8_t> data;    // the data part
  std::vector<uint32_t> headerOffsets;
  std::vector<uint32_t> nameOffsets;
};

// Entries, then each resource's header, then the names; texels one after another, each
// texture's on a kBundleTexelAlignment boundary.
inline BundleLayout LayBundle(const std::vector<BundleResource>& resources) {
  using loom::memory::WriteBE32;
  BundleLayout out;
  const auto n = static_cast<uint32_t>(resources.size());
  out.header.resize(4 + 16 * size_t{n});
  WriteBE32(out.header.data(), n);
  for (uint32_t i = 0; i < n; ++i) {
    const BundleResource& r = resources[i];
    const bool texture = (r.type >> 16) == 0x5458u;
    out.headerOffsets.push_back(static_cast<uint32_t>(out.header.size()));
    if (texture) {
      while (out.data.size() % kBundleTexelAlignment != 0) out.data.push_back(0);
      const auto base = static_cast<uint32_t>(out.data.size());
      out.data.insert(out.data.end(), r.texels.begin(), r.texels.end());
      const uint32_t words[13] = {r.format, r.width, r.height, r.levels, 0, base, 0};
      for (uint32_t w : words) {
        out.header.resize(out.header.size() + 4);
        WriteBE32(out.header.data() + out.header.size() - 4, w);
      }
    } else {
      out.header.insert(out.header.end(), r.texels.begin(), r.texels.end());
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    out.nameOffsets.push_back(static_cast<uint32_t>(out.header.size()));
    out.header.insert(out.header.end(), resources[i].name.begin(), resources[i].name.end());
    out.header.push_back(0);
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* e = out.header.data() + 4 + 16 * size_t{i};
    WriteBE32(e, resources[i].type);
    WriteBE32(e + 4, out.headerOffsets[i]);
    WriteBE32(e + 8, (resources[i].type >> 16) == 0x5458u ? game::kBundleTextureHeaderSize : 0u);
    WriteBE32(e + 12, out.nameOffsets[i]);
  }
  while (out.header.size() % 4 != 0) out.header.push_back(0);
  return out;
}

inline std::vector<uint8_t> BundleFileBytes(const BundleLayout& layout) {
  std::vector<uint8_t> bytes(12);
  loom::memory::WriteBE32(bytes.data(), game::kBundleMagic);
  loom::memory::WriteBE32(bytes.data() + 4, static_cast<uint32_t>(layout.header.size()));
  loom::memory::WriteBE32(bytes.data() + 8, static_cast<uint32_t>(layout.data.size()));
  bytes.insert(bytes.end(), layout.header.begin(), layout.header.end());
  bytes.insert(bytes.end(), layout.data.begin(), layout.data.end());
  return bytes;
}

inline std::vector<uint8_t> BundleFileBytes(const std::vector<BundleResource>& resources) {
  return BundleFileBytes(LayBundle(resources));
}

// A one-level linear 8:8:8:8 texture from RGBA8 pixels, rows top first.
inline BundleResource RgbaTexture(std::string name, uint32_t width, uint32_t height,
                                  const std::vector<uint8_t>& rgba) {
  BundleResource texture;
  texture.name = std::move(name);
  texture.width = width;
  texture.height = height;
  texture.texels.reserve(rgba.size());
  for (size_t p = 0; p + 3 < rgba.size(); p += 4) {
    texture.texels.insert(texture.texels.end(), {rgba[p + 3], rgba[p], rgba[p + 1], rgba[p + 2]});
  }
  return texture;
}

// A width x height texture of one ARGB colour, as big-endian words, with its mip chain.
inline std::vector<uint8_t> SolidTexels(uint32_t width, uint32_t height, uint32_t argb,
                                        uint32_t levels = 1) {
  std::vector<uint8_t> bytes;
  for (uint32_t level = 0; level < levels; ++level) {
    const uint32_t w = std::max(1u, width >> level);
    const uint32_t h = std::max(1u, height >> level);
    for (uint32_t i = 0; i < w * h; ++i) {
      bytes.push_back(static_cast<uint8_t>(argb >> 24));
      bytes.push_back(static_cast<uint8_t>(argb >> 16));
      bytes.push_back(static_cast<uint8_t>(argb >> 8));
      bytes.push_back(static_cast<uint8_t>(argb));
    }
  }
  return bytes;
}

}  // namespace tools
