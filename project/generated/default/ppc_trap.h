// project/generated/default: what translated game code calls on the host (the trap reporter, the
// long-jump across game functions) and the game's function table.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/cpu/ppc_context.h"

namespace loom::memory {
class Memory;
}

// Reports a trap instruction of the game's code in the "cpu" log and returns, so the game goes
// on with the next instruction:
//   0, 22   "tw/td trap hit (type {})" at warning level (division guards, container checks)
//   20, 26  "(service trap) {}" at debug level: the game's debug text, r3 its console address,
//           the low 16 bits of r4 its length
//   25      nothing
//   other   "Unknown trap type {}" at warning level
// Nothing but the level test happens when the "cpu" category is off for the level.
void ppc_trap(loom::cpu::PPCContext& ctx, uint8_t* base, uint16_t type);

// The service-trap text: length bytes at the console address as they lie in memory (0xE0000000
// and above read 0x1000 further on, as every guest address does), cut short where readable
// memory of that address space ends. Without an address space to check against (no memory, or
// base not its base) nothing is known to be readable and the text is empty.
std::string_view ServiceTrapText(const loom::memory::Memory* memory, const uint8_t* base,
                                 uint32_t address, uint32_t length);
