/*
 * Checks and stores a sorted table from console addresses to host thunks, and answers lookups in
 * it by binary search. Register runs the check before it touches entries_, so a refused table
 * leaves the earlier one in use. Find depends on the strictly ascending order that the check
 * establishes.
 */
#include "runtime/cpu/function_table.h"

#include <algorithm>

#include "runtime/logging/logging.h"

namespace loom::cpu {
namespace {

// The reason a table is refused, or null when it is sound.
const char* FunctionTableFault(std::span<const PPCFuncMapping> mappings, size_t* index) {
  // Must come first: size() - 1 below would wrap around on an empty span.
  if (mappings.empty()) {
    *index = 0;
    return "no terminating zero pair";
  }
  const size_t last = mappings.size() - 1;
  for (size_t i = 0; i < last; ++i) {
    *index = i;
    const PPCFuncMapping& m = mappings[i];
    if (m.guest == 0 && m.host == nullptr) {
      return "zero pair before the end";
    }
    if (m.guest == 0) {
      return "entry at console address 0";
    }
    if (m.host == nullptr) {
      return "null thunk";
    }
    // Comparing neighbours is enough: for 0x10, 0x20, 0x10 the last entry is reported as out of
    // order, not as a duplicate.
    if (i > 0 && mappings[i - 1].guest == m.guest) {
      return "duplicate address";
    }
    if (i > 0 && mappings[i - 1].guest > m.guest) {
      return "address out of order";
    }
  }
  *index = last;
  if (mappings[last].guest != 0 || mappings[last].host != nullptr) {
    return "no terminating zero pair";
  }
  return nullptr;
}

}  // namespace

Status FunctionTable::Register(std::span<const PPCFuncMapping> mappings) {
  size_t index = 0;
  if (const char* fault = FunctionTableFault(mappings, &index)) {
    const uint32_t address = index < mappings.size() ? mappings[index].guest : 0;
    LOOM_LOG_ERROR("cpu", "Function table refused: {} at entry {} ({:08X})", fault, index, address);
    return status::kInvalidParameter;
  }
  // The terminator is dropped because its address 0 at the end would break the order Find searches
  // by.
  entries_.assign(mappings.begin(), mappings.end() - 1);
  return status::kSuccess;
}

PPCFunc* FunctionTable::Find(uint32_t address) const {
  // This yields the first entry not below the address, hence the equality test: with 0x100 and
  // 0x200 registered, 0x180 lands on 0x200 and is refused.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), address,
                             [](const PPCFuncMapping& m, uint32_t a) { return m.guest < a; });
  if (it == entries_.end() || it->guest != address) {
    LOOM_LOG_ERROR("cpu", "No function at console address {:08X}", address);
    return nullptr;
  }
  return it->host;
}

}  // namespace loom::cpu
