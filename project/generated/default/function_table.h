// The game's function table: console addresses and the thunks that stand there, sorted and ended
// by a zero pair, handed to the runtime at set-up (loom::cpu::FunctionTable::Register).
#pragma once

#include <cstdint>
#include <span>

#include "runtime/cpu/ppc_context.h"

// The host functions that game code calls with a context have no console address of their own;
// these stand-in addresses lie past the end of the game module's image (0x82320000), where no
// game function can be.
constexpr uint32_t kTrapReporterAddress = 0x83000000u;  // stand-in address
constexpr uint32_t kGuestLongjmpAddress = 0x83000004u;  // stand-in address

// The whole table, its terminating zero pair included.
std::span<const loom::cpu::PPCFuncMapping> GuestFunctionTable();
