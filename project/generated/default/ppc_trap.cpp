/*
 * Turns the game's trap types into log lines. For a service trap, ppc_trap takes the address and
 * length from the registers, and ServiceTrapText bounds them against the current kernel's memory
 * before the text is logged.
 */
#include "project/generated/default/ppc_trap.h"

#include <algorithm>

#include "runtime/kernel/kernel_state.h"
#include "runtime/logging/logging.h"
#include "runtime/memory/memory.h"

namespace {

std::string_view CurrentServiceTrapText(const loom::cpu::PPCContext& ctx, const uint8_t* base) {
  const loom::kernel::KernelState* kernel = loom::kernel::KernelState::current();
  return ServiceTrapText(kernel ? kernel->memory() : nullptr, base, static_cast<uint32_t>(ctx.r3),
                         static_cast<uint16_t>(ctx.r4));
}

}  // namespace

std::string_view ServiceTrapText(const loom::memory::Memory* memory, const uint8_t* base,
                                 uint32_t address, uint32_t length) {
  if (!memory || !memory->valid() || memory->base() != base) {
    return {};
  }
  const uint64_t readable = std::min<uint64_t>(memory->ReadableExtent(address), length);
  // The view points straight into game memory without copying, so use it before that memory
  // changes. With 40 readable bytes and a length of 100 it covers 40.
  return {reinterpret_cast<const char*>(memory->Translate(address)), static_cast<size_t>(readable)};
}

void ppc_trap(loom::cpu::PPCContext& ctx, uint8_t* base, uint16_t type) {
  switch (type) {
    case 0:
    case 22:
      LOOM_LOG_WARN("cpu", "tw/td trap hit (type {})", type);
      break;
    case 20:
    case 26:
      LOOM_LOG_DEBUG("cpu", "(service trap) {}", CurrentServiceTrapText(ctx, base));
      break;
    case 25:
      break;
    default:
      LOOM_LOG_WARN("cpu", "Unknown trap type {}", type);
      break;
  }
}
