// game/auxlib/state_block.h: the facts the compiler compiles for, as the state queries read
// them: an array of 32-bit values (integers or single floats) and groups of indexed values.
#pragma once

#include <cstdint>

namespace game::auxlib {

struct Tables;

struct StateGroup {
  uint32_t first = 0;  // value number of element 0
  uint32_t stride = 0;
  uint32_t count = 0;
};

struct StateBlock {
  const uint32_t* values = nullptr;
  uint32_t valueCount = 0;
  uint32_t groupCount = 0;
  const StateGroup* groups = nullptr;

  // A number outside the block (or a null block) is reported and answers 0 without a read.
  static uint32_t GetInt(const Tables& tables, const StateBlock* block, uint32_t n);
  static float GetFloat(const Tables& tables, const StateBlock* block, uint32_t n);
  static uint32_t GetGroupInt(const Tables& tables, const StateBlock* block, uint32_t g,
                              uint32_t i);
  static float GetGroupFloat(const Tables& tables, const StateBlock* block, uint32_t g, uint32_t i);
};

}  // namespace game::auxlib
