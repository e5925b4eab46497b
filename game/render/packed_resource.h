// game/render/packed_resource.h: resource bundles, the one file format that carries the
// game's textures: a header part (the directory of named resources and their headers) and a
// data part (the texels, in GPU-visible memory). The scene keeps one bundle, the UI another.
//
// File: "XPR2", header size H, data size D (big-endian words), the header part, the data part.
// Header part: the resource count N, N entries of {type FOURCC, header offset, size, name
// offset}, then headers and NUL-terminated names anywhere after the entries.
// A texture ("TX..." type) header is 52 bytes, big-endian: format, width, height, levels,
// pitch (0 packed), base offset and mip offset into the data part (mip offset 0: the levels
// follow level 0), then zeros. Texels: linear 8:8:8:8 as big-endian ARGB words (turned into
// host words at load), DXT5 and 16:16:16:16 as they lie; any other layout, and a tiled format,
// is refused with a warning and its name finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace loom::gpu {
struct D3DTexture;
}

namespace game {

constexpr uint32_t kBundleMagic = 0x58505232u;  // "XPR2"
constexpr uint32_t kBundleTextureHeaderSize = 52;

class PackedResource {
 public:
  PackedResource();
  ~PackedResource();
  PackedResource(const PackedResource&) = delete;
  PackedResource& operator=(const PackedResource&) = delete;

  // 0, or E_FAIL (0x80004005) when the file cannot be opened or read whole or its layout does
  // not hold together; the bundle is then empty. Expects an empty bundle.
  uint32_t Create(std::string_view path);
  // The texture of the first entry whose name matches (ASCII letter case folded); null for
  // no match, a non-texture entry or a refused texture.
  loom::gpu::D3DTexture* GetResource(const char* name) const;
  // Frees both parts; harmless on an empty bundle.
  void Destroy();

  uint32_t headerSize() const { return header_size_; }
  uint32_t dataSize() const { return data_size_; }
  uint32_t entryCount() const { return static_cast<uint32_t>(entries_.size()); }
  const uint8_t* dataPart() const { return data_part_; }

 private:
  struct Entry {
    uint32_t type = 0;
    uint32_t headerOffset = 0;
    std::string name;
    std::unique_ptr<loom::gpu::D3DTexture> texture;
  };
  std::vector<uint8_t> header_part_;
  uint8_t* data_part_ = nullptr;
  uint32_t header_size_ = 0;
  uint32_t data_size_ = 0;
  std::vector<Entry> entries_;
};

// g_sceneTextures; the UI's bundle is part of its texture set (UITextures()).
PackedResource& SceneTextures();

}  // namespace game
