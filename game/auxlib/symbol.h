// game/auxlib/symbol.h: the register values instructions read and write. A symbol's register
// type chooses its class through the library's register-type map, and the class decides how its
// register number is assigned; slot symbols and constant-backed temporaries also emit the
// instructions that tie them to their registers.
#pragma once

#include <cstdint>

namespace game::auxlib {

class ShaderCompiler;
struct ShaderContext;
struct SlotTable;
struct IrInstruction;
struct PointerArray;
struct AttachmentList;

struct IrSymbol {
  // Base construction; the factories below make every symbol.
  IrSymbol(int32_t index, uint32_t registerType, ShaderCompiler* compiler);
  virtual ~IrSymbol();

  // What an instruction's slot is to refer to when binding meets the symbol for the first time
  // and afterwards; a plain symbol answers itself.
  virtual IrSymbol* AccessNew(uint32_t selectorWord, ShaderContext* context,
                              ShaderCompiler* compiler);
  virtual IrSymbol* AccessExisting(uint32_t selectorWord, ShaderContext* context);
  virtual void SetMarker(uint32_t value) { marker = static_cast<uint8_t>(value); }

  uint8_t marker = 0;
  uint8_t fixedRegister = 0;
  uint32_t serial = 0;
  int32_t requestedIndex = 0;
  int32_t registerNumber = -1;
  uint32_t useCount = 0;
  uint32_t definitionCount = 0;
  uint8_t hasDefinition = 0;
  uint8_t reservedRegister = 0;
  uint32_t registerType = 0;
  PointerArray* users = nullptr;
  PointerArray* definitions = nullptr;
  AttachmentList* attachments = nullptr;

  static void AddDefinition(IrSymbol* symbol, IrInstruction* instruction);
  // Nothing when the symbol already stands in one of the instruction's slots 1 .. slot - 1.
  static void AddUse(IrSymbol* symbol, uint32_t slot, IrInstruction* instruction);
  // The deleting destructor: bit 0 of flags gives the block back to its arena.
  static IrSymbol* Destroy(IrSymbol* symbol, uint32_t flags);

  // Plain symbols whose register number the constructor fixes.
  static IrSymbol* CreateFixed(int32_t index, uint32_t registerType, ShaderCompiler* compiler);
  static IrSymbol* CreateReserved(int32_t index, uint32_t registerType, ShaderCompiler* compiler);
  static IrSymbol* CreateExportAddress(int32_t index, uint32_t registerType,
                                       ShaderCompiler* compiler);
  static IrSymbol* CreateExportData(int32_t index, uint32_t registerType, ShaderCompiler* compiler);
};

struct TempSymbol : IrSymbol {
  TempSymbol(int32_t index, uint32_t registerType, ShaderCompiler* compiler);
  uint32_t number = 0;

  // Constant-backed temporaries: loaded from built-in constant registers as they are made.
  static TempSymbol* CreateFromConstant(int32_t index, uint32_t registerType,
                                        ShaderCompiler* compiler);
  static TempSymbol* CreateFromTypedConstant(int32_t index, uint32_t registerType,
                                             ShaderCompiler* compiler);
  static TempSymbol* CreateFromStateConstants(int32_t index, uint32_t registerType,
                                              ShaderCompiler* compiler);
};

struct SequenceSymbol : IrSymbol {
  SequenceSymbol(int32_t index, uint32_t registerType, ShaderCompiler* compiler, uint32_t counter);
  uint32_t word48 = 0;
};

struct UnnumberedSymbol : IrSymbol {
  UnnumberedSymbol(int32_t index, uint32_t registerType, ShaderCompiler* compiler);
  uint32_t word52 = 0;
};

struct TypeTaggedSymbol : IrSymbol {
  TypeTaggedSymbol(int32_t index, uint32_t registerType, ShaderCompiler* compiler);
};

struct BoundedSymbol : IrSymbol {
  // Raises 28, 29 or 30 when the index reaches its register type's limit.
  BoundedSymbol(int32_t index, uint32_t registerType, ShaderCompiler* compiler);
};

// A symbol in the context's slot table, read and written through temporary shadows.
struct SlotSymbol : IrSymbol {
  SlotSymbol(int32_t index, uint32_t registerType, ShaderCompiler* compiler);
  IrInstruction* inputCopy = nullptr;
  IrSymbol* inputShadow = nullptr;
  IrInstruction* outputCopy = nullptr;
  IrSymbol* outputShadow = nullptr;

  static IrSymbol* CopyIn(SlotSymbol* symbol, uint32_t selectorWord, ShaderContext* context,
                          ShaderCompiler* compiler);
  static IrSymbol* CopyOut(SlotSymbol* symbol, uint32_t selectorWord, ShaderContext* context,
                           ShaderCompiler* compiler);
  static IrSymbol* MaskIn(SlotSymbol* symbol, uint32_t maskWord);
  static IrSymbol* MaskOut(SlotSymbol* symbol, uint32_t maskWord, ShaderContext* context);
};
// Input slots copy in; output slots copy out.
struct InputSlotSymbol : SlotSymbol {
  using SlotSymbol::SlotSymbol;
  IrSymbol* AccessNew(uint32_t selectorWord, ShaderContext* context,
                      ShaderCompiler* compiler) override;
  IrSymbol* AccessExisting(uint32_t selectorWord, ShaderContext* context) override;
};
struct OutputSlotSymbol : SlotSymbol {
  using SlotSymbol::SlotSymbol;
  IrSymbol* AccessNew(uint32_t selectorWord, ShaderContext* context,
                      ShaderCompiler* compiler) override;
  IrSymbol* AccessExisting(uint32_t selectorWord, ShaderContext* context) override;
};

// How each register type makes its symbols (the library's register-type map).
enum class SymbolKind : uint8_t {
  kTemporary,
  kBounded,
  kFixed,
  kCopyIn,
  kCopyOut,
  kTypedConstant,
  kFromConstant,
  kStateConstants,
  kExportAddress,
  kExportData,
  kReserved,
  kTypeTagged,
  kUnnumbered,
  kSequence0,
  kSequence1,
  kSequence2,
  kNone,
};
SymbolKind SymbolKindOf(uint32_t registerType);

// The factory of the register type; a type with no factory is a compile error (kBadTable).
IrSymbol* CreateSymbol(int32_t index, uint32_t registerType, ShaderCompiler* compiler);

// The first free slot; 0 without taking one when all 16 are in use (reported).
uint32_t TakeSlot(ShaderCompiler* compiler, SlotTable* table, uint32_t registerType, int32_t index,
                  IrSymbol* symbol);

}  // namespace game::auxlib
