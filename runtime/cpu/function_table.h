// The console-address-to-thunk registry. The port hands over its table once at set-up: entries
// sorted by address, ended by a zero pair. Lookups are binary searches over a private copy, so
// the table may be read from any thread once registered (registration itself is not concurrent
// with lookups).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runtime/cpu/ppc_context.h"
#include "runtime/status.h"

namespace loom::cpu {

class FunctionTable {
 public:
  // Takes the whole array including its terminating zero pair. A table that is out of order,
  // holds a duplicate address, a null thunk, an early zero pair or no terminator is refused
  // with kInvalidParameter, logged with the offending index, and the previous contents stay.
  Status Register(std::span<const PPCFuncMapping> mappings);

  // The thunk at exactly this console address, or null (logged) when none is registered.
  PPCFunc* Find(uint32_t address) const;

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<PPCFuncMapping> entries_;  // without the terminator
};

}  // namespace loom::cpu
