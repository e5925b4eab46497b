#include "project/generated/default/function_table.h"

#include "project/generated/default/guest_longjmp.h"
#include "project/generated/default/ppc_trap.h"

namespace {

// Called by address, the trap reporter takes its trap type from the low 16 bits of r5; r3 and
// r4 stay what a service trap reads.
void TrapReporterThunk(loom::cpu::PPCContext& ctx, uint8_t* base) {
  ppc_trap(ctx, base, static_cast<uint16_t>(ctx.r5));
}

// The console longjmp's arguments: r3 the jump buffer, r4 the value.
void GuestLongjmpThunk(loom::cpu::PPCContext& ctx, uint8_t*) {
  GuestLongjmp(static_cast<uint32_t>(ctx.r3), static_cast<int>(ctx.r4));
}

constexpr loom::cpu::PPCFuncMapping kGuestFunctionMappings[] = {
    {kTrapReporterAddress, TrapReporterThunk},
    {kGuestLongjmpAddress, GuestLongjmpThunk},
    {0, nullptr},
};

}  // namespace

std::span<const loom::cpu::PPCFuncMapping> GuestFunctionTable() { return kGuestFunctionMappings; }
