/*
 * Creates the symbols that stand for registers, picking a class and a numbering rule from the
 * register type. CreateSymbol looks the type up in a constant map and runs the matching
 * constructor or factory; the base constructor first sets up the lists and serial that all symbols
 * have, then the specific kind assigns the register number. Numbers come from the requested index,
 * from counters on the compiler, or from the context's slot table, so the order in which symbols
 * are created affects the result. Bounded and slot symbols may also add a defining instruction to
 * the current block, which must therefore exist beforehand.
 */
#include "game/auxlib/symbol.h"

#include <array>

#include "game/auxlib/compiler.h"
#include "game/auxlib/containers.h"
#include "game/auxlib/instruction.h"
#include "game/auxlib/tables.h"

namespace game::auxlib {
namespace {

constexpr const char* kSymbolFile = "ir_symbol.cpp";

// The library's register-type map: how each register type makes its symbols.
constexpr std::array<SymbolKind, kRegisterTypeCount> kRegisterTypeKinds = [] {
  using K = SymbolKind;
  std::array<K, kRegisterTypeCount> kinds{};
  // The fill comes first so that a type not assigned below stays a temporary; the later
  // assignments override it.
  kinds.fill(K::kTemporary);
  for (uint32_t t : {1u, 2u, 3u}) kinds[t] = K::kBounded;
  for (uint32_t t : {4u, 9u, 11u, 15u}) kinds[t] = K::kFixed;
  for (uint32_t t : {5u, 6u, 7u, 8u}) kinds[t] = K::kCopyIn;
  for (uint32_t t : {19u, 20u, 21u, 22u, 23u, 24u, 32u, 33u}) kinds[t] = K::kCopyOut;
  for (uint32_t t : {12u, 13u, 14u}) kinds[t] = K::kTypedConstant;
  kinds[10] = K::kReserved;
  kinds[16] = K::kTypeTagged;
  kinds[17] = K::kUnnumbered;
  kinds[18] = K::kFromConstant;
  kinds[25] = K::kSequence0;
  kinds[28] = K::kSequence1;
  kinds[29] = K::kSequence2;
  kinds[31] = K::kStateConstants;
  kinds[43] = K::kExportAddress;
  kinds[44] = K::kExportData;
  kinds[kNoRegisterType] = K::kNone;
  return kinds;
}();

IrSymbol* NewPlain(int32_t index, uint32_t registerType, ShaderCompiler* compiler) {
  return NewOnArena<IrSymbol>(&compiler->arena, index, registerType, compiler);
}

}  // namespace

SymbolKind SymbolKindOf(uint32_t registerType) {
  // The range test protects the array lookup, and a type beyond the map gets the same answer as
  // one marked as having no factory.
  return registerType < kRegisterTypeCount ? kRegisterTypeKinds[registerType] : SymbolKind::kNone;
}

IrSymbol::IrSymbol(int32_t index, uint32_t type, ShaderCompiler* compiler)
    : requestedIndex(index), registerType(type) {
  Arena* arena = &compiler->arena;
  attachments = NewOnArena<AttachmentList>(arena);
  attachments->compiler = compiler;
  users = PointerArray::New(arena);
  definitions = PointerArray::New(arena);
  // One counter serves symbols of every kind, so serials follow creation order and are unrelated
  // to register numbers.
  serial = compiler->symbolCounter++;
}

IrSymbol::~IrSymbol() {
  if (attachments != nullptr) {
    // The contents go first, while the list that leads to them is still alive; only then is the
    // list's own block released.
    FreeAttachments(attachments);
    ReleaseToArena(attachments);
  }
}

IrSymbol* IrSymbol::AccessNew(uint32_t, ShaderContext*, ShaderCompiler*) { return this; }
IrSymbol* IrSymbol::AccessExisting(uint32_t, ShaderContext*) { return this; }

IrSymbol* IrSymbol::Destroy(IrSymbol* symbol, uint32_t flags) {
  // The destructor is virtual, so a derived symbol is torn down completely before its block is
  // released. With bit 0 set, the returned pointer is only an address and must not be
  // dereferenced.
  symbol->~IrSymbol();
  if ((flags & 1) != 0) ReleaseToArena(symbol);
  return symbol;
}

void IrSymbol::AddDefinition(IrSymbol* symbol, IrInstruction* instruction) {
  PointerArray::Append(symbol->definitions, instruction);
  symbol->definitionCount += 1;
}

void IrSymbol::AddUse(IrSymbol* symbol, uint32_t slot, IrInstruction* instruction) {
  // Relies on the earlier slots being filled in already. For slot 3 it looks at slots 1 and 2, so
  // an instruction reading one symbol twice is listed and counted once. Slot 0 is not examined,
  // because that is where a defined symbol is placed; a symbol both written and read still gains a
  // use.
  for (uint32_t k = 1; k < slot && k < kSlotsPerInstruction; ++k) {
    if (instruction->slotSymbols[k] == symbol) return;
  }
  PointerArray::Append(symbol->users, instruction);
  symbol->useCount += 1;
}

IrSymbol* IrSymbol::CreateFixed(int32_t index, uint32_t registerType, ShaderCompiler* compiler) {
  IrSymbol* symbol = NewPlain(index, registerType, compiler);
  symbol->registerNumber = index;
  return symbol;
}

IrSymbol* IrSymbol::CreateReserved(int32_t index, uint32_t registerType, ShaderCompiler* compiler) {
  IrSymbol* symbol = NewPlain(index, registerType, compiler);
  symbol->registerNumber = index;
  ClearRegisterBit(&compiler->context, static_cast<uint32_t>(index));
  // The symbol counts as defined without any instruction behind it: its definitions list stays
  // empty and definitionCount stays 0.
  symbol->fixedRegister = symbol->hasDefinition = symbol->reservedRegister = 1;
  return symbol;
}

IrSymbol* IrSymbol::CreateExportAddress(int32_t index, uint32_t registerType,
                                        ShaderCompiler* compiler) {
  IrSymbol* symbol = NewPlain(index, registerType, compiler);
  // A failed check is reported and construction carries on, so the symbol gets register 32
  // whatever the index.
  Check(compiler->tables, index == 0, "index == 0", kSymbolFile, 851);
  symbol->registerNumber = 32;
  symbol->fixedRegister = 1;
  return symbol;
}

IrSymbol* IrSymbol::CreateExportData(int32_t index, uint32_t registerType,
                                     ShaderCompiler* compiler) {
  IrSymbol* symbol = NewPlain(index, registerType, compiler);
  Check(compiler->tables, index >= 0 && index <= 4, "index >= 0 && index <= 4", kSymbolFile, 862);
  // Indices 0 to 4 map to registers 33 to 37, directly after the export address at 32.
  symbol->registerNumber = 33 + index;
  symbol->fixedRegister = 1;
  return symbol;
}

TempSymbol::TempSymbol(int32_t index, uint32_t type, ShaderCompiler* compiler)
    : IrSymbol(index, type, compiler) {
  // The requested index plays no part in the numbering, so two temporaries asked for with the same
  // index still get different registers.
  number = compiler->temporaryCounter++;
  registerNumber = static_cast<int32_t>(number);
}

SequenceSymbol::SequenceSymbol(int32_t index, uint32_t type, ShaderCompiler* compiler,
                               uint32_t counter)
    : IrSymbol(index, type, compiler) {
  // Each of the counters advances on its own, so numbers are unique within one sequence but may
  // repeat across sequences.
  registerNumber = static_cast<int32_t>(compiler->sequenceCounters[counter]++);
}

// The register number keeps the base default of -1.
UnnumberedSymbol::UnnumberedSymbol(int32_t index, uint32_t type, ShaderCompiler* compiler)
    : IrSymbol(index, type, compiler) {}

TypeTaggedSymbol::TypeTaggedSymbol(int32_t index, uint32_t type, ShaderCompiler* compiler)
    : IrSymbol(index, type, compiler) {
  Check(compiler->tables, type <= 0x7FFF, "registerType <= 0x7FFF", kSymbolFile, 577);
  Check(compiler->tables, static_cast<uint32_t>(index) <= 0xFFFF, "index <= 0xFFFF", kSymbolFile,
        578);
  // The type fills the upper half and the index the lower: type 16 with index 5 gives 16 * 65536 +
  // 5 = 0x100005. The first check keeps the sign bit clear, the second keeps the index from
  // spilling into the type, and a negative index fails it because the cast makes it huge. Unsigned
  // arithmetic avoids signed overflow when a check has failed and been reported.
  registerNumber = static_cast<int32_t>(static_cast<uint32_t>(index) + type * 65536u);
}

BoundedSymbol::BoundedSymbol(int32_t index, uint32_t type, ShaderCompiler* compiler)
    : IrSymbol(index, type, compiler) {
  registerNumber = index;
  compiler->boundedCounter += 1;
  if (const ShaderLimits* limits = compiler->limits) {
    // As an unsigned value a negative index becomes very large and so exceeds an ordinary limit
    // too. Limits are exclusive: a limit of 16 admits 0 to 15. Without a limits record no bound is
    // applied.
    const auto at = static_cast<uint32_t>(index);
    if (type == 1 && at >= limits->registerType1Limit) {
      RaiseCompileError(compiler, kTooManyRegisterType1);
    }
    if (type == 2 && at >= limits->registerType2Limit) {
      RaiseCompileError(compiler, kTooManyRegisterType2);
    }
    if (type == 3 && at >= limits->registerType3Limit) {
      RaiseCompileError(compiler, kTooManyRegisterType3);
    }
  }
  // The symbol gets a defining instruction in whichever block is current at its creation.
  // SetOperand makes the instruction refer to the symbol and AddDefinition records the reverse
  // direction; both are needed for the two to agree.
  auto* definition = NewOnArena<DefinitionInstruction>(&compiler->arena, this, compiler, false);
  compiler->context.currentBlock->AddInstruction(definition);
  IrInstruction::SetOperand(definition, 0, this);
  AddDefinition(this, definition);
}

SlotSymbol::SlotSymbol(int32_t index, uint32_t type, ShaderCompiler* compiler)
    : IrSymbol(index, type, compiler) {
  // The slot number doubles as the register number. The table receives this pointer while the
  // derived object is still under construction, so TakeSlot stores it without calling anything on
  // it.
  registerNumber =
      static_cast<int32_t>(TakeSlot(compiler, &compiler->context.slots, type, index, this));
  fixedRegister = 1;
  // The slot stays taken in this case; only the instruction and its definition record are left
  // out.
  if (compiler->noSlotInstructions) return;
  auto* instruction = NewOnArena<SlotInstruction>(&compiler->arena, compiler);
  compiler->context.currentBlock->AddInstruction(instruction);
  IrInstruction::SetOperand(instruction, 0, this);
  AddDefinition(this, instruction);
}

uint32_t TakeSlot(ShaderCompiler* compiler, SlotTable* table, uint32_t registerType, int32_t index,
                  IrSymbol* symbol) {
  Check(compiler->tables, !table->closed, "!slots->closed", kSymbolFile, 482);
  for (uint32_t i = 0; i < kSlotCount; ++i) {
    // A non-null symbol pointer is what marks a slot as used, so storing the symbol below claims
    // it. With slots 0 and 1 occupied, the next request gets 2.
    if (table->symbols[i] != nullptr) continue;
    table->registerTypes[i] = registerType;
    table->requestedIndices[i] = index;
    table->symbols[i] = symbol;
    // Type 33 leaves the slot's component words as they were.
    if (registerType != 33) table->componentWords[i].fill(5);
    return i;
  }
  ReportCheck(compiler->tables, "free slot", kSymbolFile, 499);
  return 0;
}

IrSymbol* CreateSymbol(int32_t index, uint32_t registerType, ShaderCompiler* compiler) {
  using K = SymbolKind;
  Arena* arena = &compiler->arena;
  const K kind = SymbolKindOf(registerType);
  RequireInTable(compiler, kind != K::kNone, "register type has a factory", kSymbolFile, 0);
  switch (kind) {
    case K::kTemporary:
      return NewOnArena<TempSymbol>(arena, index, registerType, compiler);
    case K::kBounded:
      return NewOnArena<BoundedSymbol>(arena, index, registerType, compiler);
    case K::kFixed:
      return IrSymbol::CreateFixed(index, registerType, compiler);
    // Input and output slots share one constructor and differ only in their access overrides, so
    // the class chosen here decides the copy direction at binding time.
    case K::kCopyIn:
      return NewOnArena<InputSlotSymbol>(arena, index, registerType, compiler);
    case K::kCopyOut:
      return NewOnArena<OutputSlotSymbol>(arena, index, registerType, compiler);
    case K::kTypedConstant:
      return TempSymbol::CreateFromTypedConstant(index, registerType, compiler);
    case K::kFromConstant:
      return TempSymbol::CreateFromConstant(index, registerType, compiler);
    case K::kStateConstants:
      return TempSymbol::CreateFromStateConstants(index, registerType, compiler);
    case K::kExportAddress:
      return IrSymbol::CreateExportAddress(index, registerType, compiler);
    case K::kExportData:
      return IrSymbol::CreateExportData(index, registerType, compiler);
    case K::kReserved:
      return IrSymbol::CreateReserved(index, registerType, compiler);
    case K::kTypeTagged:
      return NewOnArena<TypeTaggedSymbol>(arena, index, registerType, compiler);
    case K::kUnnumbered:
      return NewOnArena<UnnumberedSymbol>(arena, index, registerType, compiler);
    // The subtraction needs the three sequence kinds to stay adjacent and in order in the enum:
    // type 28 maps to kSequence1, which gives counter 1.
    case K::kSequence0:
    case K::kSequence1:
    case K::kSequence2:
      return NewOnArena<SequenceSymbol>(
          arena, index, registerType, compiler,
          static_cast<uint32_t>(kind) - static_cast<uint32_t>(K::kSequence0));
    case K::kNone:
      break;
  }
  return nullptr;
}

}  // namespace game::auxlib
