/*
 * Sizes, counts, decodes and names vertex elements. The two list walkers stop differently:
 * counting ends at a stream of 16 or more, while decoding ends only at the exact end stream.
 */
#include "runtime/gpu/vertex_elements.h"

#include "runtime/memory/endian.h"

namespace loom::gpu {

uint32_t ElementTypeSize(uint32_t type) {
  switch (type) {
    case kDeclFloat1:
    case kDeclColour:
    case kDeclHalf2:
    case kDeclPackedNormal:
      return 4;
    case kDeclFloat2:
      return 8;
    case kDeclFloat3:
      return 12;
    case kDeclFloat4:
      return 16;
    default:
      return 0;
  }
}

size_t CountElements(const D3DVertexElement* elements, size_t limit) {
  size_t n = 0;
  // The limit is tested first, so an element at the limit is not read.
  while (n < limit && elements[n].stream < 16) {
    ++n;
  }
  return n;
}

std::optional<std::vector<D3DVertexElement>> DecodeConsoleElements(std::span<const uint8_t> bytes) {
  std::vector<D3DVertexElement> out;
  // A tail shorter than 12 bytes is not read, and the list then fails for want of an end element.
  for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
    D3DVertexElement e;
    const uint8_t* p = bytes.data() + at;
    e.stream = memory::ReadBE16(p);
    e.offset = memory::ReadBE16(p + 2);
    e.type = memory::ReadBE32(p + 4);
    e.method = p[8];
    e.usage = p[9];
    e.usageIndex = p[10];
    e.pad = p[11];
    out.push_back(e);
    if (e.stream == kEndStream) {
      return out;
    }
    // The end element has already returned above, so 64 elements plus the end are accepted and a
    // 65th ordinary one fails.
    if (out.size() > 64) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

const char* UsageName(uint8_t usage) {
  switch (usage) {
    case kUsagePosition:
      return "POSITION";
    case kUsageNormal:
      return "NORMAL";
    case kUsagePointSize:
      return "PSIZE";
    case kUsageTexCoord:
      return "TEXCOORD";
    case kUsageColour:
      return "COLOR";
    default:
      return "";
  }
}

}  // namespace loom::gpu
