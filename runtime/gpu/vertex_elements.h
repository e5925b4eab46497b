// runtime/gpu/vertex_elements.h: the 12-byte vertex elements of a declaration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace loom::gpu {

// One element as the game writes it in memory; the pad byte is part of the record because
// the declaration cache compares whole elements.
struct D3DVertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  uint32_t type = 0;
  uint8_t method = 0;
  uint8_t usage = 0;
  uint8_t usageIndex = 0;
  uint8_t pad = 0;
};
static_assert(sizeof(D3DVertexElement) == 12);

constexpr uint16_t kEndStream = 0xFF;
constexpr D3DVertexElement kDeclEnd{kEndStream, 0, 0xFFFFFFFFu, 0, 0, 0, 0};

enum VertexElementType : uint32_t {
  kDeclFloat1 = 0x2C83A4,
  kDeclFloat2 = 0x2C23A5,
  kDeclFloat3 = 0x2A23B9,
  kDeclFloat4 = 0x1A23A6,
  kDeclColour = 0x182886,  // 32-bit word: alpha 24-31, red 16-23, green 8-15, blue 0-7
  kDeclHalf2 = 0x2C235F,
  kDeclPackedNormal = 0x2A2190,  // signed x in bits 0-10, y in 11-21, z in 22-31
};

enum DeclUsage : uint8_t {
  kUsagePosition = 0,
  kUsageNormal = 3,
  kUsagePointSize = 4,
  kUsageTexCoord = 5,
  kUsageColour = 10,
};

// Bytes the type occupies in a vertex, or 0 for a code the device does not know.
uint32_t ElementTypeSize(uint32_t type);

// Elements before the first one whose stream is 16 or more (the end element has 0xFF).
size_t CountElements(const D3DVertexElement* elements, size_t limit = 64);

// Reads an element list kept in console byte order (module data, files). Stops after the
// end element; fails when the bytes end before it or the list holds more than 64 elements.
std::optional<std::vector<D3DVertexElement>> DecodeConsoleElements(std::span<const uint8_t> bytes);

// The name a host vertex program reads an input by, as "POSITION0" or "TEXCOORD1";
// empty for a usage the device does not name.
const char* UsageName(uint8_t usage);

}  // namespace loom::gpu
