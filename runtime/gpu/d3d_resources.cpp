/*
 * Fills resource headers for memory the game supplies, and works out how many bytes or EDRAM tiles
 * a resource takes. A header first holds plain offsets as its addresses; the offset calls later
 * add the real base to them, so each placement runs once per header, since a second one would add
 * again. The size functions build on one another: the size of one face is the level offset taken
 * one past the last level.
 */
#include "runtime/gpu/d3d_resources.h"

#include "runtime/gpu/texture_format.h"

namespace loom::gpu {

void XGSetTextureHeader(uint32_t width, uint32_t height, uint32_t levels, uint32_t /*usage*/,
                        uint32_t format, uint32_t /*pool*/, uint32_t baseOffset, uint32_t mipOffset,
                        uint32_t pitch, D3DTexture* header, uint32_t* baseSize, uint32_t* mipSize) {
  if (header == nullptr) {
    return;
  }
  *header = D3DTexture{};
  header->type = ResourceType::kTexture;
  header->format = format;
  header->width = width;
  header->height = height;
  header->levels = levels == 0 ? 1 : levels;
  const FormatInfo info = DescribeFormat(format);
  // A pitch passed in goes into the header only; the two sizes below come from width and height,
  // as if tightly packed.
  header->pitch = pitch != 0 ? pitch : static_cast<uint32_t>(LevelPitch(info, width));
  header->baseAddress = baseOffset;
  header->mipAddress = mipOffset;
  const size_t level0 = LevelSize(info, width, height, 1);
  if (baseSize != nullptr) {
    *baseSize = static_cast<uint32_t>(level0);
  }
  // Needs the header filled first: this is the whole chain less level 0, so a texture with one
  // level gives 0.
  if (mipSize != nullptr) {
    *mipSize = static_cast<uint32_t>(TextureDataSize(*header) - level0);
  }
}

void XGOffsetBaseTextureAddress(D3DBaseTexture* header, uintptr_t baseAddress,
                                uintptr_t mipAddress) {
  if (header == nullptr) {
    return;
  }
  header->baseAddress += baseAddress;
  // A mip address of 0 means the levels follow level 0, so it stays 0 unless the header or the
  // caller supplies one.
  if (header->mipAddress != 0 || mipAddress != 0) {
    header->mipAddress += mipAddress;
  }
}

void XGSetVertexBufferHeader(uint32_t length, uint32_t usage, uint32_t /*pool*/,
                             uint32_t baseOffset, D3DVertexBuffer* header) {
  if (header == nullptr) {
    return;
  }
  *header = D3DVertexBuffer{};
  header->type = ResourceType::kVertexBuffer;
  header->length = length;
  header->usage = usage;
  header->baseAddress = baseOffset;
}

void XGOffsetResourceAddress(D3DResource* resource, const void* address) {
  if (resource == nullptr) {
    return;
  }
  const auto add = reinterpret_cast<uintptr_t>(address);
  if (resource->type == ResourceType::kVertexBuffer) {
    static_cast<D3DVertexBuffer*>(resource)->baseAddress += add;
  } else if (resource->type == ResourceType::kIndexBuffer) {
    static_cast<D3DIndexBuffer*>(resource)->baseAddress += add;
  }
}

uint32_t XGSurfaceSize(uint32_t width, uint32_t height, uint32_t /*format*/, uint32_t multiSample) {
  // Two samples double the rows, four double rows and columns.
  const uint32_t columns = multiSample == 2 ? width * 2 : width;
  const uint32_t rows = multiSample >= 1 ? height * 2 : height;
  // Both sides round up to whole tiles: 1280 x 720 with four samples becomes 2560 x 1440, so 32 x
  // 90 = 2880 tiles.
  return ((columns + 79) / 80) * ((rows + 15) / 16);
}

size_t TextureLevelOffset(const D3DBaseTexture& texture, uint32_t level) {
  const FormatInfo info = DescribeFormat(texture.format);
  size_t offset = 0;
  const bool volume = texture.type == ResourceType::kVolumeTexture;
  for (uint32_t l = 0; l < level; ++l) {
    offset += LevelSize(info, MipExtent(texture.width, l), MipExtent(texture.height, l),
                        volume ? MipExtent(texture.depth, l) : 1);
  }
  return offset;
}

size_t TextureDataSize(const D3DBaseTexture& texture) {
  const size_t face = TextureLevelOffset(texture, texture.levels == 0 ? 1 : texture.levels);
  return texture.type == ResourceType::kCubeTexture ? face * 6 : face;
}

}  // namespace loom::gpu
