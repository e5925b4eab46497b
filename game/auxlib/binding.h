// game/auxlib/binding.h: turning an instruction's (register number, register type) pairs into
// symbols. The symbol table keeps every symbol of a shader context keyed by both, and four sets
// of selector moves keyed by one to four words.
#pragma once

#include <array>
#include <cstdint>

namespace game::auxlib {

class ShaderCompiler;
struct ShaderContext;
struct IrInstruction;
struct IrSymbol;
struct PointerHashSet;

class SymbolTable {
 public:
  static SymbolTable* New(ShaderCompiler* compiler);

  static IrSymbol* Find(SymbolTable* table, const IrInstruction* instruction, uint32_t slot);
  static IrSymbol* Create(SymbolTable* table, uint32_t registerType, int32_t id);
  static IrSymbol* FindOrCreate(SymbolTable* table, uint32_t registerType, int32_t id);
  // Drops the selector move from the set for its number of key words; a move without key
  // words is refused with a report.
  static void RemoveSelectorMove(SymbolTable* table, IrInstruction* instruction);

  ShaderCompiler* compiler = nullptr;
  PointerHashSet* symbols = nullptr;
  std::array<PointerHashSet*, 4> selectorMoves{};
  IrSymbol* probe = nullptr;
};

void BindInstructionOperands(ShaderContext* context, IrInstruction* instruction);
// The register-type-18 symbol with id 0, made on first use.
IrSymbol* GetConversionSymbol(ShaderContext* context);

}  // namespace game::auxlib
