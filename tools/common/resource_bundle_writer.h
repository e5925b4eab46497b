// tools/common/resource_bundle_writer.h: writes resource bundles of textures as the renderer
// reads them: "XPR2", the header part's size H and the data part's size D (big-endian words);
// then the header part: the resource count, 16-byte entries {type "TX2D", header offset, header
// size, name offset}, each texture's 52-byte header {format, width, height, levels, pitch
// (0: packed), base offset, mip offset (0: the levels follow), zeros}, and the NUL-terminated
// names; then the data part, each texture's texels from a 4 KiB boundary. Shared by the data
// builder and the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/gpu/d3d_constants.h"
#include "runtime/memory/endian.h"

namespace tools {

constexpr uint32_t kBundleMagic = 0x58505232u;  // "XPR2"
constexpr uint32_t kBundleTextureType = 0x54583244u;  // "TX2D"
constexpr uint32_t kBundleTextureHeaderSize = 52;
constexpr uint32_t kBundleTexelAlignment = 4096;

struct BundleTexture {
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // RGBA8, rows top first; written as linear big-endian ARGB words
};

inline std::vector<uint8_t> BuildResourceBundle(const std::vector<BundleTexture>& textures) {
  const auto count = static_cast<uint32_t>(textures.size());
  const uint32_t headersStart = 4 + 16 * count;
  std::vector<uint8_t> header(headersStart + kBundleTextureHeaderSize * count);
  std::vector<uint8_t> data;
  loom::memory::WriteBE32(header.data(), count);
  for (uint32_t i = 0; i < count; ++i) {
    const BundleTexture& texture = textures[i];
    const uint32_t headerOffset = headersStart + kBundleTextureHeaderSize * i;
    const auto nameOffset = static_cast<uint32_t>(header.size());
    header.insert(header.end(), texture.name.begin(), texture.name.end());
    header.push_back(0);
    uint8_t* entry = header.data() + 4 + 16 * i;
    loom::memory::WriteBE32(entry, kBundleTextureType);
    loom::memory::WriteBE32(entry + 4, headerOffset);
    loom::memory::WriteBE32(entry + 8, kBundleTextureHeaderSize);
    loom::memory::WriteBE32(entry + 12, nameOffset);

    data.resize((data.size() + kBundleTexelAlignment - 1) / kBundleTexelAlignment *
                kBundleTexelAlignment);
    const auto base = static_cast<uint32_t>(data.size());
    uint8_t* h = header.data() + headerOffset;
    loom::memory::WriteBE32(h, loom::gpu::kFormatARGB8Linear);
    loom::memory::WriteBE32(h + 4, texture.width);
    loom::memory::WriteBE32(h + 8, texture.height);
    loom::memory::WriteBE32(h + 12, 1);
    loom::memory::WriteBE32(h + 16, 0);
    loom::memory::WriteBE32(h + 20, base);
    loom::memory::WriteBE32(h + 24, 0);
    for (size_t p = 0; p + 3 < texture.rgba.size(); p += 4) {
      data.insert(data.end(), {texture.rgba[p + 3], texture.rgba[p], texture.rgba[p + 1],
                               texture.rgba[p + 2]});
    }
  }
  std::vector<uint8_t> file(12);
  loom::memory::WriteBE32(file.data(), kBundleMagic);
  loom::memory::WriteBE32(file.data() + 4, static_cast<uint32_t>(header.size()));
  loom::memory::WriteBE32(file.data() + 8, static_cast<uint32_t>(data.size()));
  file.insert(file.end(), header.begin(), header.end());
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace tools
