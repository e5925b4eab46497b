#include <array>

#include "game/auxlib/binding.h"
#include "game/auxlib/compiler.h"
#include "game/auxlib/containers.h"
#include "game/auxlib/instruction.h"
#include "game/auxlib/queries.h"
#include "game/auxlib/symbol.h"
#include "game/auxlib/tables.h"

namespace game::auxlib {
namespace {

constexpr const char* kShadowFile = "shadow_symbols.cpp";
constexpr uint32_t kConstantRegisterType = 15;
constexpr uint8_t kNotWritten = 1;

// Counts down before use, so successive shadows get distinct indices: a counter at 0 yields -1,
// then -2.
IrSymbol* Shadow(ShaderContext* context, ShaderCompiler* compiler) {
  return SymbolTable::Create(context->symbols, 0, --compiler->shadowCounter);
}

// The copy's destination selectors: the selector word's bytes through the translation table;
// a selector outside it is reported and leaves its component unwritten.
void SetCopySelectors(ShaderCompiler* compiler, IrInstruction* copy, uint32_t selectorWord) {
  const Tables& tables = compiler->tables;
  std::array<uint8_t, 4> bytes = SelectorBytes(tables.defaultDestinationSelectors);
  for (uint32_t c = 0; c < 4; ++c) {
    const uint8_t s = SelectorByte(selectorWord, c);
    // The selector indexes the translation table, so it must be tested before the lookup below.
    if (!Check(tables, s < 8, "selector < 8", kShadowFile, 361)) {
      bytes[c] = kNotWritten;
      continue;
    }
    bytes[c] = static_cast<uint8_t>(tables.selectorTranslation.words[s]);
  }
  copy->selectors[0] = bytes;
}

// Components with a nonzero mask byte keep their selector, so repeated calls accumulate: once a
// component is set to 0 here, a later mask does not restore it. A null copy is accepted and
// ignored.
void MaskCopy(IrInstruction* copy, uint32_t maskWord) {
  if (copy == nullptr) return;
  for (uint32_t c = 0; c < 4; ++c) {
    if (SelectorByte(maskWord, c) == 0) copy->StoreComponentSelector(0, c, 0);
  }
}

// The symbol of constant register k, defined once per shader while the cache holds it.
IrSymbol* ConstantSymbol(ShaderContext* context, ShaderCompiler* compiler, uint32_t k,
                         TempSymbol* temporary) {
  // A register number outside the cache is reported but still served; it then gets a new
  // definition on every call because nothing can be remembered for it.
  const bool cached =
      Check(compiler->tables, k < kConstantCacheSize, "k < kConstantCacheSize", kShadowFile, 0);
  if (cached && context->constantCache[k] != nullptr) {
    return context->constantCache[k]->slotSymbols[0];
  }
  IrSymbol* c =
      SymbolTable::FindOrCreate(context->symbols, kConstantRegisterType, static_cast<int32_t>(k));
  auto* definition = NewOnArena<DefinitionInstruction>(&compiler->arena, temporary, compiler, true);
  // Placed at the start of the block while LoadConstant appends at the end, so the definition
  // precedes the loads that read it.
  IrBlock::InsertAtStart(context->currentBlock, definition);
  IrInstruction::SetOperand(definition, 0, c);
  IrSymbol::AddDefinition(c, definition);
  // Stored only once the definition is complete; later requests for the same register return its
  // symbol and ignore their own `temporary`.
  if (cached) context->constantCache[k] = definition;
  return c;
}

// Operand 1 is the constant read and operand 0 the temporary written. A null `selectorWord` leaves
// the source selectors as the new instruction has them. Loads are appended, so call order is
// execution order within the block.
void LoadConstant(ShaderCompiler* compiler, TempSymbol* temporary, IrSymbol* constant,
                  const uint32_t* selectorWord) {
  auto* load = NewOnArena<TypedUnaryInstruction>(&compiler->arena, 49u, compiler);
  IrInstruction::SetOperand(load, 1, constant);
  if (selectorWord != nullptr) load->selectors[1] = SelectorBytes(*selectorWord);
  IrInstruction::SetOperand(load, 0, temporary);
  IrSymbol::AddDefinition(temporary, load);
  IrBlock::InsertAtEnd(compiler->context.currentBlock, load);
}

// The constant register named by entry `e` of the constant entry table; an entry outside the
// table is reported and entry 0 stands for it.
uint32_t ConstantOfEntry(const Tables& tables, uint32_t e) {
  if (!Check(tables, e < kConstantEntryCount, "entry < kConstantEntryCount", kShadowFile, 0)) e = 0;
  return tables.constantEntries.entries[e].constant;
}

void LoadEntry(ShaderCompiler* compiler, TempSymbol* temporary, uint32_t entry,
               const uint32_t* selectorWord) {
  const uint32_t k = ConstantOfEntry(compiler->tables, entry);
  LoadConstant(compiler, temporary, ConstantSymbol(&compiler->context, compiler, k, temporary),
               selectorWord);
}

// The row the state asks for: query 61's answer, row 0 when it leaves none.
uint32_t StateRow(ShaderCompiler* compiler) {
  // Must be set before the query, which leaves the word untouched when the state names no row. Its
  // return value is 1 in that case too and would tell nothing.
  uint32_t row = 0;
  StateQuery61(compiler->tables, &compiler->stateBlock, &row, &InfoLog::Print, &compiler->log);
  if (!Check(compiler->tables, row < kStateRowCount, "row < kStateRowCount", kShadowFile, 0))
    row = 0;
  return row;
}

TempSymbol* NewTemporary(int32_t index, uint32_t registerType, ShaderCompiler* compiler) {
  return NewOnArena<TempSymbol>(&compiler->arena, index, registerType, compiler);
}

}  // namespace

// The shadow is created once and reused, but each call makes a new copy and replaces inputCopy, so
// MaskIn affects only the latest one. Copies go to the start of the entry block, which puts a
// later copy ahead of an earlier one.
IrSymbol* SlotSymbol::CopyIn(SlotSymbol* symbol, uint32_t selectorWord, ShaderContext* context,
                             ShaderCompiler* compiler) {
  if (symbol->inputShadow == nullptr) symbol->inputShadow = Shadow(context, compiler);
  auto* copy = NewOnArena<ShadowCopyInstruction>(&compiler->arena, compiler);
  symbol->inputCopy = copy;
  IrInstruction::SetOperand(copy, 0, symbol);
  // The context tracks the latest copy separately for types 5 to 8. Only 7 and 8 also join its
  // copy list, and 7 alone gets fixed source selectors.
  switch (symbol->registerType) {
    case 5:
      context->latestCopy5 = copy;
      break;
    case 6:
      context->latestCopy6 = copy;
      context->type6Copy = true;
      break;
    case 7:
      copy->selectors[1] = SelectorBytes(compiler->tables.type7SourceSelectors);
      context->latestCopy7 = copy;
      PointerArray::Append(context->copies, copy);
      break;
    case 8:
      context->latestCopy8 = copy;
      PointerArray::Append(context->copies, copy);
      break;
    default:
      break;
  }
  IrInstruction::SetOperand(copy, 1, symbol->inputShadow);
  BindInstructionOperands(context, copy);
  IrBlock::InsertAtStart(context->entryBlock, copy);
  SetCopySelectors(compiler, copy, selectorWord);
  return symbol->inputShadow;
}

IrSymbol* SlotSymbol::CopyOut(SlotSymbol* symbol, uint32_t selectorWord, ShaderContext* context,
                              ShaderCompiler* compiler) {
  // Comes before the stage test, so the shadow counter moves even when stage 0 then returns the
  // slot itself. Swapping the two would renumber later shadows.
  if (symbol->outputShadow == nullptr) symbol->outputShadow = Shadow(context, compiler);
  if (ShaderContext::GetStage(context) == 0) return symbol;
  auto* copy = NewOnArena<ShadowCopyInstruction>(&compiler->arena, compiler);
  symbol->outputCopy = copy;
  IrInstruction::SetOperand(copy, 0, symbol);
  IrInstruction::SetOperand(copy, 1, symbol->outputShadow);
  BindInstructionOperands(context, copy);
  // Appended at the end of the entry block, unlike the input copies, and added to the copy list
  // whatever the register type.
  IrBlock::InsertAtEnd(context->entryBlock, copy);
  PointerArray::Append(context->copies, copy);
  SetCopySelectors(compiler, copy, selectorWord);
  return symbol->outputShadow;
}

// Needs an earlier CopyIn: without one there is no copy to mask and the returned shadow is null.
IrSymbol* SlotSymbol::MaskIn(SlotSymbol* symbol, uint32_t maskWord) {
  MaskCopy(symbol->inputCopy, maskWord);
  return symbol->inputShadow;
}

IrSymbol* SlotSymbol::MaskOut(SlotSymbol* symbol, uint32_t maskWord, ShaderContext* context) {
  // Mirrors CopyOut: in stage 0 the slot is used directly and has no copy to mask.
  if (ShaderContext::GetStage(context) == 0) return symbol;
  MaskCopy(symbol->outputCopy, maskWord);
  return symbol->outputShadow;
}

IrSymbol* InputSlotSymbol::AccessNew(uint32_t selectorWord, ShaderContext* context,
                                     ShaderCompiler* compiler) {
  return CopyIn(this, selectorWord, context, compiler);
}
IrSymbol* InputSlotSymbol::AccessExisting(uint32_t selectorWord, ShaderContext*) {
  return MaskIn(this, selectorWord);
}
IrSymbol* OutputSlotSymbol::AccessNew(uint32_t selectorWord, ShaderContext* context,
                                      ShaderCompiler* compiler) {
  return CopyOut(this, selectorWord, context, compiler);
}
IrSymbol* OutputSlotSymbol::AccessExisting(uint32_t selectorWord, ShaderContext* context) {
  return MaskOut(this, selectorWord, context);
}

TempSymbol* TempSymbol::CreateFromConstant(int32_t index, uint32_t registerType,
                                           ShaderCompiler* compiler) {
  TempSymbol* temporary = NewTemporary(index, registerType, compiler);
  constexpr uint32_t kFixedConstantEntry = 20;
  LoadEntry(compiler, temporary, kFixedConstantEntry, nullptr);
  return temporary;
}

// The state picks the row, and the register type picks one of the row's three pairs of entry and
// selectors.
TempSymbol* TempSymbol::CreateFromTypedConstant(int32_t index, uint32_t registerType,
                                                ShaderCompiler* compiler) {
  TempSymbol* temporary = NewTemporary(index, registerType, compiler);
  const Tables& tables = compiler->tables;
  const uint32_t t = StateRow(compiler);
  const SingleConstantRow& row = tables.singleConstantRows.rows[t];
  switch (registerType) {
    case 12:
      LoadEntry(compiler, temporary, row.entry12, &row.selectors12);
      break;
    case 13:
      LoadEntry(compiler, temporary, row.entry13, &row.selectors13);
      break;
    case 14:
      LoadEntry(compiler, temporary, row.entry14, &row.selectors14);
      break;
    default:
      ReportCheck(tables, "registerType is 12, 13 or 14", kShadowFile, 757);
      ReportCheck(tables, "selectors != NULL", kShadowFile, 788);
      // For other register types the row number itself serves as the entry number, so row 5 loads
      // entry 5, with no selector word.
      LoadEntry(compiler, temporary, t, nullptr);
      break;
  }
  return temporary;
}

// Query 60 decides first: on a "no" the temporary loads entry 0 and no row is looked up. On a
// "yes" the state's row leads to either one load or a pair of loads.
TempSymbol* TempSymbol::CreateFromStateConstants(int32_t index, uint32_t registerType,
                                                 ShaderCompiler* compiler) {
  TempSymbol* temporary = NewTemporary(index, registerType, compiler);
  const Tables& tables = compiler->tables;
  const int32_t asked =
      compiler->stateSource != nullptr ? compiler->stateSource->StateQuery60Argument() : 0;
  // The null recorder means this query leaves no record, though it is still reported to the log.
  if (StateQuery60(tables, &compiler->stateBlock, asked, nullptr, &InfoLog::Print,
                   &compiler->log) == 0) {
    LoadEntry(compiler, temporary, 0, nullptr);
    return temporary;
  }
  const uint32_t t = StateRow(compiler);
  const uint32_t w = tables.selectionRows.rows[t].word;
  // The top bit marks a row served by a single constant, such as 0x80000000. With the bit clear
  // the word is an index into the pair rows, so 3 means pair row 3, and an index past the end
  // falls back to entry 0.
  if ((w & 0x80000000u) != 0) {
    const SingleConstantRow& row = tables.singleConstantRows.rows[t];
    LoadEntry(compiler, temporary, row.entry, &row.selectors);
    return temporary;
  }
  if (!Check(tables, w < kPairRowCount, "pair row < kPairRowCount", kShadowFile, 0)) {
    LoadEntry(compiler, temporary, 0, nullptr);
    return temporary;
  }
  const PairRow& pair = tables.pairRows.rows[w];
  ShaderContext* context = &compiler->context;
  // Both symbols are obtained before either load is appended. If the two entries name the same
  // cacheable register, the second call returns the symbol the first one defined.
  IrSymbol* first =
      ConstantSymbol(context, compiler, ConstantOfEntry(tables, pair.firstEntry), temporary);
  IrSymbol* second =
      ConstantSymbol(context, compiler, ConstantOfEntry(tables, pair.secondEntry), temporary);
  // Both loads write the same temporary, each with its own source selectors, the first constant
  // ahead of the second.
  LoadConstant(compiler, temporary, first, &pair.firstSelectors);
  LoadConstant(compiler, temporary, second, &pair.secondSelectors);
  return temporary;
}

}  // namespace game::auxlib
