// game/shaders/slot_tables.h: the shader set as data. One table per slot says what its
// vertex declaration holds, the stride it is linked with, and for each stage the host program
// it runs, the constants its constant table lists, the interpolators, fetches and exports of
// its program and the sizes and control words of its compiled container.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/gpu/vertex_elements.h"

namespace game::shaders {

enum class RegisterSet : uint16_t { kBool = 0, kInt = 1, kFloat4 = 2, kSampler = 3 };

// A constant's type record: class (0 scalar, 1 vector, 3 matrix by columns, 4 object),
// type (3 float, 12 sampler, 13 volume sampler), rows, columns, array elements.
struct ConstantType {
  uint16_t typeClass = 0;
  uint16_t type = 0;
  uint16_t rows = 0;
  uint16_t columns = 0;
  uint16_t elements = 1;
  constexpr bool operator==(const ConstantType&) const = default;
};

inline constexpr ConstantType kFloat{0, 3, 1, 1, 1};
inline constexpr ConstantType kFloat2{1, 3, 1, 2, 1};
inline constexpr ConstantType kFloat4{1, 3, 1, 4, 1};
inline constexpr ConstantType kFloat3x6{1, 3, 1, 3, 6};
inline constexpr ConstantType kFloat4x6{1, 3, 1, 4, 6};
inline constexpr ConstantType kFloat4x16{1, 3, 1, 4, 16};
inline constexpr ConstantType kMatrix{3, 3, 4, 4, 1};
inline constexpr ConstantType kSampler{4, 12, 1, 1, 1};
inline constexpr ConstantType kVolumeSampler{4, 13, 1, 1, 1};

struct Constant {
  const char* name = "";
  RegisterSet set = RegisterSet::kFloat4;
  uint16_t first = 0;
  uint16_t count = 1;  // registers the program really reads
  ConstantType type;
};

// One interpolator: usage and index, its number and component mask (bit 0 = x).
struct Interpolator {
  uint8_t usage = 0;
  uint8_t usageIndex = 0;
  uint8_t number = 0;
  uint8_t mask = 0;
};

// A vertex element the vertex program fetches.
struct Fetch {
  uint8_t usage = 0;
  uint8_t usageIndex = 0;
};

struct StageTable {
  uint32_t hostProgram = 0;
  std::span<const Constant> constants;
  std::span<const Interpolator> interpolators;  // sorted by (usage, index)
  std::span<const Fetch> fetches;               // vertex stage only
  uint32_t exports = 0;                         // vertex stage: export-list entries
  uint32_t controlWord = 0;
  uint32_t flagsWord = 1;  // pixel descriptor word 7
  uint32_t headerPart = 0;
  uint32_t microcodePart = 0;
  bool literals = false;  // a literal block, and the program at 64
};

struct SlotTable {
  uint32_t slot = 0;
  std::span<const loom::gpu::D3DVertexElement> elements;  // ends with the end element
  uint32_t stride = 0;
  const StageTable* vertex = nullptr;
  const StageTable* pixel = nullptr;  // null in the vertex-only slots 15 and 19
};

// The 27 created slots in creation order (0 to 27 without 7).
std::span<const SlotTable> SlotTables();

}  // namespace game::shaders
