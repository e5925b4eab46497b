/*
 * Runs a game function for native callers: the argument count is checked, the address looked up,
 * and the arguments passed in a register context local to the call, so nothing carries over
 * between calls.
 */
#include "runtime/system/function_dispatcher.h"

#include "runtime/cpu/function_table.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/memory.h"

namespace loom::system {

std::optional<uint64_t> FunctionDispatcher::Call(uint32_t address,
                                                 std::initializer_list<uint64_t> arguments) const {
  if (arguments.size() > kMaxArguments) {
    LOOM_LOG_ERROR("core", "Call of {:08X} with {} arguments refused (at most {})", address,
                   arguments.size(), kMaxArguments);
    return std::nullopt;
  }
  cpu::PPCFunc* function = table_.Find(address);
  if (function == nullptr) {
    return std::nullopt;
  }
  cpu::PPCContext context;
  uint64_t* registers[kMaxArguments] = {&context.r3, &context.r4, &context.r5, &context.r6,
                                        &context.r7, &context.r8, &context.r9, &context.r10};
  size_t index = 0;
  // The count check above keeps index inside the eight-entry array; two arguments fill r3 and r4.
  for (const uint64_t value : arguments) {
    *registers[index++] = value;
  }
  function(context, memory_.base());
  return context.r3;
}

}  // namespace loom::system
