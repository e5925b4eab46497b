// runtime/cpu: the console processor's register record that game functions and entry thunks
// receive, and the registry that turns console addresses into those thunks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace loom::cpu {

// The registers an entry thunk reads and writes. r3 carries the first argument and the result,
// r4 the second, up to r10 for the eighth; code that saves "the whole context" (the translated
// setjmp sites) copies this record. r3 stays at offset 0: host functions that game code calls
// directly rely on it.
struct PPCContext {
  uint64_t r3 = 0;
  uint64_t r4 = 0;
  uint64_t r5 = 0;
  uint64_t r6 = 0;
  uint64_t r7 = 0;
  uint64_t r8 = 0;
  uint64_t r9 = 0;
  uint64_t r10 = 0;
};
static_assert(offsetof(PPCContext, r3) == 0);

// An entry thunk: a game function (or a host function standing at a console address) called
// with the context and the host address of guest address 0.
using PPCFunc = void(PPCContext& ctx, uint8_t* base);

struct PPCFuncMapping {
  uint32_t guest = 0;
  PPCFunc* host = nullptr;
};

}  // namespace loom::cpu
