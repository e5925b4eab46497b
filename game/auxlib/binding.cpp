/*
 * Turns the register type and number in an instruction's slots into symbols and records where each
 * symbol is defined or used. BindInstructionOperands handles slot 0 first, then the source slots,
 * looking each pair up in the symbol table and creating a symbol on a miss. A source of type 26 or
 * 27 also gets a conversion instruction, which is bound by a recursive call and put at the end of
 * the current block. The context needs its symbol table and current block beforehand, so
 * PrepareContext has to run first.
 */
#include "game/auxlib/binding.h"

#include "game/auxlib/compiler.h"
#include "game/auxlib/containers.h"
#include "game/auxlib/instruction.h"
#include "game/auxlib/symbol.h"
#include "game/auxlib/tables.h"

namespace game::auxlib {
namespace {

constexpr const char* kBindingFile = "operand_binding.cpp";
constexpr uint32_t kConversionType = 18;
constexpr uint32_t kFreshTemporaryA = 26;
constexpr uint32_t kFreshTemporaryB = 27;

// Each step can be undone, as both multipliers are odd, so two different inputs never give the
// same result.
uint32_t Mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  return h ^ (h >> 16);
}

// The symbol set hashes what the compare matches on, so a probe finds what Create stored.
uint32_t HashSymbol(void*, const void* key) {
  const auto* symbol = static_cast<const IrSymbol*>(key);
  // Types below 64 stay clear of the index bits: index 2 with type 3 gives 131. Larger types may
  // share a hash with another pair, and CompareSymbol then tells them apart.
  return Mix(static_cast<uint32_t>(symbol->requestedIndex) * 64u + symbol->registerType);
}
int CompareSymbol(void*, const void* element, const void* key) {
  const auto* a = static_cast<const IrSymbol*>(element);
  const auto* b = static_cast<const IrSymbol*>(key);
  return a->requestedIndex == b->requestedIndex && a->registerType == b->registerType ? 0 : 1;
}

// A selector move is its own key: its leading nonzero key words.
uint32_t HashMove(void*, const void* key) {
  const auto* move = static_cast<const IrInstruction*>(key);
  uint32_t h = 0;
  // Mixing after each word makes their order count. Trailing zeros are hashed too, in step with
  // CompareMove, which compares the whole key.
  for (uint32_t word : move->selectorMoveKeys) h = Mix(h ^ word);
  return h;
}
int CompareMove(void*, const void* element, const void* key) {
  return static_cast<const IrInstruction*>(element)->selectorMoveKeys ==
                 static_cast<const IrInstruction*>(key)->selectorMoveKeys
             ? 0
             : 1;
}

IrSymbol* Probe(SymbolTable* table, uint32_t registerType, int32_t id) {
  // Overwrites the table's single probe object, so a lookup needs no new symbol, and the key lasts
  // only until the next lookup.
  table->probe->requestedIndex = id;
  table->probe->registerType = registerType;
  return static_cast<IrSymbol*>(PointerHashSet::Find(table->symbols, table->probe));
}

}  // namespace

SymbolTable* SymbolTable::New(ShaderCompiler* compiler) {
  Arena* arena = &compiler->arena;
  SymbolTable* table = NewOnArena<SymbolTable>(arena);
  table->compiler = compiler;
  table->symbols = PointerHashSet::New(arena, 16, &CompareSymbol, &HashSymbol, nullptr);
  for (PointerHashSet*& set : table->selectorMoves) {
    set = PointerHashSet::New(arena, 4, &CompareMove, &HashMove, nullptr);
  }
  table->probe = NewOnArena<IrSymbol>(arena, 0, 0u, compiler);
  return table;
}

IrSymbol* SymbolTable::Find(SymbolTable* table, const IrInstruction* instruction, uint32_t slot) {
  return Probe(table, instruction->registerTypes[slot], instruction->registerNumbers[slot]);
}

// Does not look for an existing entry, so callers search first, as FindOrCreate does.
IrSymbol* SymbolTable::Create(SymbolTable* table, uint32_t registerType, int32_t id) {
  IrSymbol* symbol = CreateSymbol(id, registerType, table->compiler);
  PointerHashSet::Insert(table->symbols, symbol);
  return symbol;
}

IrSymbol* SymbolTable::FindOrCreate(SymbolTable* table, uint32_t registerType, int32_t id) {
  IrSymbol* found = Probe(table, registerType, id);
  return found != nullptr ? found : Create(table, registerType, id);
}

void SymbolTable::RemoveSelectorMove(SymbolTable* table, IrInstruction* instruction) {
  // Counts key words up to the first zero: {5, 9, 0, 0} gives 2 and selects set 1. A count of 0
  // would make n - 1 wrap round, hence the check.
  uint32_t n = 0;
  while (n < instruction->selectorMoveKeys.size() && instruction->selectorMoveKeys[n] != 0) ++n;
  if (!Check(table->compiler->tables, n != 0, "key words > 0", kBindingFile, 0)) return;
  PointerHashSet::Remove(table->selectorMoves[n - 1], instruction);
}

IrSymbol* GetConversionSymbol(ShaderContext* context) {
  IrSymbol* symbol = SymbolTable::FindOrCreate(context->symbols, kConversionType, 0);
  context->conversionUsed = true;
  // This is a copy taken at each call; it does not follow a later change to the symbol's number.
  context->conversionWord = symbol->registerNumber;
  return symbol;
}

void BindInstructionOperands(ShaderContext* context, IrInstruction* instruction) {
  ShaderCompiler* compiler = context->compiler;
  const Tables& tables = compiler->tables;
  SymbolTable* table = context->symbols;
  if (instruction->GetDestinationCount() != 0) {
    IrSymbol* s = SymbolTable::Find(table, instruction, 0);
    const uint32_t selectorWord = SelectorWord(instruction->selectors[0]);
    IrSymbol* t = nullptr;
    if (s != nullptr) {
      t = s->AccessExisting(selectorWord, context);
    } else {
      s = SymbolTable::Create(table, instruction->registerTypes[0],
                              instruction->registerNumbers[0]);
      t = s->AccessNew(selectorWord, context, compiler);
    }
    // A null result costs only the destination: the sources below are still bound.
    if (Check(tables, t != nullptr, "destination symbol != NULL", kBindingFile, 649)) {
      IrSymbol::AddDefinition(t, instruction);
      IrInstruction::SetOperand(instruction, 0, t);
    }
  }
  // Slot 0 is the destination, so two sources sit in slots 1 and 2. The second bound limits k to
  // the slots an instruction has.
  for (int32_t k = 1;
       k <= instruction->GetSourceCount() && k < static_cast<int32_t>(kSlotsPerInstruction); ++k) {
    const auto slot = static_cast<uint32_t>(k);
    const uint32_t type = instruction->registerTypes[slot];
    if (type == kFreshTemporaryA || type == kFreshTemporaryB) {
      // From a counter of 0 the first such source gets -1 and the next -2, which keeps two reads
      // from sharing a symbol. The number must change before the lookup below, which uses it as
      // the key.
      instruction->registerNumbers[slot] = --compiler->shadowCounter;
    }
    IrSymbol* s = SymbolTable::Find(table, instruction, slot);
    IrSymbol* v = nullptr;
    if (s != nullptr) {
      v = s->AccessExisting(tables.sourceBindingSelectors, context);
    } else {
      s = SymbolTable::Create(table, type, instruction->registerNumbers[slot]);
      v = s->AccessNew(tables.sourceBindingSelectors, context, compiler);
    }
    // The rest of the pass reads through v, so a null one skips to the next source.
    if (!Check(tables, v != nullptr, "source symbol != NULL", kBindingFile, 649)) continue;
    IrSymbol::AddUse(v, slot, instruction);
    IrInstruction::SetOperand(instruction, slot, v);

    if (v->registerType == kFreshTemporaryA || v->registerType == kFreshTemporaryB) {
      const bool typeA = v->registerType == kFreshTemporaryA;
      IrSymbol* c = GetConversionSymbol(context);
      IrInstruction* x = CreateInstruction(typeA ? 62 : 49, compiler);
      if (typeA) context->type26ConversionInserted = true;
      // Both operands are set before x is bound, because binding works from the register types and
      // numbers in its slots.
      IrInstruction::SetOperand(x, 0, v);
      IrInstruction::SetOperand(x, 1, c);
      if (typeA) {
        x->selectors[1] = SelectorBytes(tables.conversionSourceSelectors);
      } else {
        x->SetComponentSelector(1, 0, 2);
        x->SetComponentSelector(1, 1, 3);
      }
      // The recursion goes one level deep: the source of x is the conversion symbol, created with
      // type 18, which needs no conversion itself.
      BindInstructionOperands(context, x);
      // Only x is placed here, not the outer instruction; a caller that appends that one
      // afterwards gets the conversion ahead of it.
      IrBlock::InsertAtEnd(context->currentBlock, x);
      if (!IrInstruction::Check(x)) {
        ReportCheck(tables, "Check(conversion)", kBindingFile, typeA ? 704 : 718);
      }
    }

    const uint32_t flags = OpcodeInfoOf(compiler, instruction->opcode).flags;
    if ((flags & kOpcodeComponentWise) != 0 && (flags & kOpcodeExempt) == 0 &&
        v->registerType != kSelectorMoveType) {
      // Where a slot 0 selector is 1, the source selector becomes the component's own index: {1,
      // 0, 1, 0} sets source entries 0 and 2 to 0 and 2 and keeps entries 1 and 3.
      for (uint32_t c = 0; c < 4; ++c) {
        if (instruction->selectors[0][c] == 1)
          instruction->selectors[slot][c] = static_cast<uint8_t>(c);
      }
    }
  }
}

}  // namespace game::auxlib
