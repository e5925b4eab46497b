/*
 * Checks how instructions, symbols, operand binding and slot copies behave together inside one
 * compiler context. Each test hands a lambda to Compile, which prepares the context if it has no
 * entry block yet and returns the error that ended the work, or kCompileOk. The lambda creates
 * objects, operates on them and reads the results from the objects, the context and the block's
 * linked instruction list. A failed internal check does not have to end the compile: it can leave
 * a report in reports_ and let the work go on, so several tests also compare the report numbers,
 * in order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/auxlib/binding.h"
#include "game/auxlib/containers.h"
#include "game/auxlib/instruction.h"
#include "game/auxlib/symbol.h"
#include "tests/game/auxlib/fixture.h"

namespace game::auxlib {
namespace {

using testing::CompilerTest;
namespace op = synthetic_opcode;

class InstructionTest : public CompilerTest {};

// The expected values are the state straight after creation, before any operand is set. Slot 0 is
// the destination and the higher slots are sources, which is why selectors[0] and selectors[2]
// come from different tables.
TEST_F(InstructionTest, ClassesTakeTheirPresetsAndConsecutiveSerials) {
  ASSERT_EQ(Compile([&] {
              IrInstruction* unary = CreateInstruction(3, &compiler_);  // opcode 3: a unary class
              EXPECT_EQ(unary->instructionClass, InstructionClass::kUnary);
              EXPECT_EQ(unary->destinationCount, 1);
              EXPECT_EQ(unary->sourceCount, 1);
              EXPECT_EQ(unary->registerNumbers, (std::array<int32_t, 6>{-1, -1, -1, -1, -1, -1}));
              EXPECT_EQ(unary->registerTypes[5], kNoRegisterType);
              EXPECT_EQ(unary->flags, kInstructionLive);
              EXPECT_EQ(unary->selectors[0], SelectorBytes(tables_.defaultDestinationSelectors));
              EXPECT_EQ(unary->selectors[2], SelectorBytes(tables_.defaultSourceSelectors));
              EXPECT_EQ(unary->componentWords[31][3], 3u);
              // Nothing may be created between unary and next, or the serials would no longer
              // differ by exactly one.
              IrInstruction* next = CreateInstruction(4, &compiler_);
              EXPECT_EQ(next->serial, unary->serial + 1);

              // The scalar class presets its first source, slot 1, from another table than its
              // later sources, such as slot 3.
              IrInstruction* scalar = CreateInstruction(op::kScalarMove, &compiler_);
              EXPECT_EQ(scalar->selectors[1], SelectorBytes(tables_.scalarFirstSourceSelectors));
              EXPECT_EQ(scalar->selectors[3], SelectorBytes(tables_.scalarOtherSourceSelectors));

              // A fetch starts with destination type 0 already set, where the unary class leaves
              // the types it does not use at kNoRegisterType.
              IrInstruction* fetch = CreateInstruction(op::kFirstSampledFetch, &compiler_);
              EXPECT_EQ(fetch->fetchConstantId, -1);
              EXPECT_EQ(fetch->registerTypes[0], 0u);
              // An ASSERT inside the lambda returns from the lambda only. It keeps the next line
              // from reading through null, but Compile still returns to the test body.
              ASSERT_NE(fetch->samplerState, nullptr);
              EXPECT_EQ(fetch->samplerState->fields,
                        (std::array<uint16_t, 15>{3, 3, 3, 7, 7, 3, 3, 1, 0, 1, 0, 0, 0, 0, 0}));

              // The count is taken before two creations, so before + 2 proves that the fixed and
              // the linked instruction each enter the context's list exactly once.
              const uint32_t before = compiler_.context.instructions->count;
              IrInstruction* fixed = CreateInstruction(134, &compiler_);
              EXPECT_EQ(fixed->opcode, 134u);
              EXPECT_EQ(fixed->destinationCount, 0);
              EXPECT_EQ(fixed->sourceCount, 2);
              EXPECT_EQ(fixed->flags, kInstructionLive | kInstructionRegistering);
              EXPECT_EQ(fixed->selectors[0], SelectorBytes(tables_.emptySelectors));
              IrInstruction* linked = CreateInstruction(36, &compiler_);  // a linked unary class
              EXPECT_EQ(linked->linked, nullptr);
              EXPECT_EQ(compiler_.context.instructions->count, before + 2);
              EXPECT_NE(fixed->GetTypeDescriptor(), GetBaseTypeDescriptor(fixed));
              EXPECT_EQ(unary->GetTypeDescriptor(), GetBaseTypeDescriptor(unary));
            }),
            kCompileOk);
}

// Each bad number must come back from Run as kBadTable and leave one report, so three failing
// calls give three reports. The context is used again after each error.
TEST_F(InstructionTest, OutsideTheTablesIsACompileError) {
  EXPECT_EQ(Compile([&] { CreateInstruction(kOpcodeCount, &compiler_); }), kBadTable);
  // The edit is made after compiler_ was built from tables_, so the expected error depends on the
  // compiler seeing later changes to the table.
  tables_.opcodeInfo.entries[7].classNumber = 99;
  EXPECT_EQ(Compile([&] { CreateInstruction(7, &compiler_); }), kBadTable);
  EXPECT_EQ(Compile([&] { CreateSymbol(0, kNoRegisterType, &compiler_); }), kBadTable);
  EXPECT_EQ(reports_.Lines().size(), 3u);
}

TEST_F(InstructionTest, OperandsSelectorsBlocksAndCheck) {
  ASSERT_EQ(Compile([&] {
              IrInstruction* a = CreateInstruction(3, &compiler_);
              IrSymbol* s = CreateSymbol(7, 0, &compiler_);
              // An instruction has six operand slots, 0 to 5, so 6 is the first one outside. The
              // call reports and returns, and the compile goes on.
              IrInstruction::SetOperand(a, 6, s);
              EXPECT_EQ(reports_.Lines(), std::vector<int>{251});
              // Setting a valid slot also fills the parallel register arrays: type 0 and number 7,
              // the two values s was created with.
              IrInstruction::SetOperand(a, 0, s);
              EXPECT_EQ(a->registerTypes[0], 0u);
              EXPECT_EQ(a->registerNumbers[0], 7);

              // Selector 5 is refused, so component 2 keeps its default, while 7 is accepted and
              // stored in component 3.
              a->SetComponentSelector(1, 2, 5);
              a->SetComponentSelector(1, 3, 7);
              EXPECT_EQ(a->selectors[1][2], SelectorBytes(tables_.defaultSourceSelectors)[2]);
              EXPECT_EQ(a->selectors[1][3], 7);
              IrInstruction* linked = CreateInstruction(40, &compiler_);
              linked->SetComponentSelector(1, 0, 4);
              // The list is cumulative: 251 from the operand slot above, then two more from the
              // selector calls. None of them ends the compile.
              EXPECT_EQ(reports_.Lines(), (std::vector<int>{251, 1712, 1699}));

              reports_.Clear();
              IrInstruction::Check(a);  // slot 1 has no symbol, and a is in no block
              EXPECT_EQ(reports_.Lines(), (std::vector<int>{145, 153}));
              IrBlock* block = compiler_.context.currentBlock;
              IrInstruction* b = CreateInstruction(3, &compiler_);
              // Both go in at the start, so the later one comes first: the block reads b, then a.
              // Removing b must link the head back to a and clear b's live flag, and b's memory is
              // still readable afterwards.
              IrBlock::InsertAtStart(block, a);
              IrBlock::InsertAtStart(block, b);
              EXPECT_EQ(block->head.next, b);
              EXPECT_EQ(b->next, a);
              IrInstruction::Remove(b);
              EXPECT_EQ(block->head.next, a);
              EXPECT_EQ(b->flags & kInstructionLive, 0u);
            }),
            kCompileOk);
}

// A register number is translated only when the instruction carries the remapped flag. With the
// flag set, number 2 gives remap[2], which is 12. Number 9 lies past the three entries and comes
// back unchanged, and the whole body leaves one report.
TEST_F(InstructionTest, RegisterNumbersDestinationClassesAndBits) {
  ASSERT_EQ(Compile([&] {
              IrInstruction* a = CreateInstruction(3, &compiler_);
              a->registerNumbers[0] = 2;
              EXPECT_EQ(GetRegisterNumber(a), 2);
              const int32_t remap[] = {10, 11, 12};
              compiler_.registerRemap = remap;
              a->flags |= kInstructionRemapped;
              EXPECT_EQ(GetRegisterNumber(a), 12);
              a->registerNumbers[0] = 9;
              EXPECT_EQ(GetRegisterNumber(a), 9);
            }),
            kCompileOk);
  EXPECT_EQ(reports_.Lines(), std::vector<int>{0});

  struct Case {
    uint8_t stage;
    uint32_t type;
    uint32_t expected;
  };
  // The same type can map differently by stage: type 5 gives 48 in stage 0 but 5 in stage 1, while
  // type 8 gives 8 in both.
  for (const Case& c :
       {Case{0, 7, 7}, Case{0, 8, 8}, Case{0, 5, 48}, Case{1, 5, 5}, Case{1, 8, 8}, Case{1, 20, 4},
        Case{1, 22, 8}, Case{1, 33, 4}, Case{1, 44, 44}, Case{1, 30, 48}}) {
    // The stage is written straight into the context, because Compile passes its stage argument on
    // only when it prepares a context, and this one already exists.
    compiler_.context.stage = c.stage;
    EXPECT_EQ(GetDestinationClass(c.type, &compiler_), c.expected) << c.type;
  }

  compiler_.context.registerBits = {~0u, ~0u, ~0u, ~0u};
  // Register 33 is bit 1 of word 1 (33 = 32 + 1), so that word becomes ~2u. Clearing it again
  // changes nothing, and 128 is just past the 4 * 32 bits and is ignored.
  ClearRegisterBit(&compiler_.context, 33);
  EXPECT_EQ(compiler_.context.registerBits[1], ~2u);
  ClearRegisterBit(&compiler_.context, 33);
  ClearRegisterBit(&compiler_.context, 128);
  EXPECT_EQ(compiler_.context.registerBits, (std::array<uint32_t, 4>{~0u, ~2u, ~0u, ~0u}));
}

class SymbolTest : public CompilerTest {};

TEST_F(SymbolTest, RegisterNumbersByClass) {
  ASSERT_EQ(Compile([&] {
              // Type 0 draws its register numbers from a running counter: both calls pass 0, yet
              // the second gets the next number.
              IrSymbol* t1 = CreateSymbol(0, 0, &compiler_);
              IrSymbol* t2 = CreateSymbol(0, 0, &compiler_);
              EXPECT_EQ(t2->registerNumber, t1->registerNumber + 1);
              EXPECT_EQ(t2->serial, t1->serial + 1);
              EXPECT_EQ(CreateSymbol(9, 4, &compiler_)->registerNumber, 9);
              // Type 44 shifts the number by 33 (4 gives 37, 5 gives 38), and type 16 packs itself
              // into the high half: 3 + 16 * 65536. Type 25 ignores the 3 it is passed and counts
              // up from 0.
              EXPECT_EQ(CreateSymbol(4, 44, &compiler_)->registerNumber, 37);
              EXPECT_EQ(CreateSymbol(5, 44, &compiler_)->registerNumber, 38);
              EXPECT_EQ(CreateSymbol(1, 43, &compiler_)->registerNumber, 32);
              EXPECT_EQ(CreateSymbol(3, 16, &compiler_)->registerNumber, 3 + 16 * 65536);
              EXPECT_EQ(CreateSymbol(3, 17, &compiler_)->registerNumber, -1);
              EXPECT_EQ(CreateSymbol(3, 25, &compiler_)->registerNumber, 0);
              EXPECT_EQ(CreateSymbol(3, 25, &compiler_)->registerNumber, 1);
              // All bits are set first so that the reservation shows: number 2 clears bit 2,
              // leaving ~4u in word 0.
              compiler_.context.registerBits = {~0u, ~0u, ~0u, ~0u};
              IrSymbol* reserved = CreateSymbol(2, 10, &compiler_);
              EXPECT_EQ(reserved->reservedRegister, 1);
              EXPECT_EQ(compiler_.context.registerBits[0], ~4u);
            }),
            kCompileOk);
  EXPECT_EQ(reports_.Lines(), (std::vector<int>{862, 851}));
}

TEST_F(SymbolTest, BoundedSymbolsRaiseTheirLimitErrorsThroughRun) {
  // The compiler keeps only a pointer, so limits has to outlive the Compile calls below.
  const ShaderLimits limits{4, 5, 6};
  compiler_.limits = &limits;
  IrSymbol* below = nullptr;
  // For type 2, number 3 passes and 4 fails, so the limit of 4 allows registers 0 to 3. The symbol
  // is read after Compile has returned, so the test relies on Run leaving the context's objects in
  // place on success.
  EXPECT_EQ(Compile([&] { below = CreateSymbol(3, 2, &compiler_); }), kCompileOk);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(below->registerNumber, 3);
  EXPECT_EQ(below->definitionCount, 1u);
  // Creating the bounded symbol also appended its defining instruction, opcode 117, at the end of
  // the current block. That is the one definition counted above.
  EXPECT_EQ(compiler_.context.currentBlock->tail.previous->opcode, 117u);
  EXPECT_EQ(Compile([&] { CreateSymbol(4, 2, &compiler_); }), kTooManyRegisterType2);
  EXPECT_EQ(Compile([&] { CreateSymbol(6, 1, &compiler_); }), kTooManyRegisterType1);
  EXPECT_EQ(Compile([&] { CreateSymbol(5, 3, &compiler_); }), kTooManyRegisterType3);
  // Three compiles have failed with different errors, and errorWord holds the last of them.
  EXPECT_EQ(compiler_.errorWord, kTooManyRegisterType3);
}

TEST_F(SymbolTest, SlotsRunOutAtTheSeventeenthAndUsesAreListedOnce) {
  ASSERT_EQ(
      Compile([&] {
        std::vector<IrSymbol*> slots;
        // Sixteen slots are available, numbered 0 to 15. The seventeenth symbol, k = 16, falls
        // back to register 0 and leaves the single report 499. Slot 1 gets type 33 instead of 5 to
        // show that the component words depend on the type: four fives for slot 0, zeros for slot
        // 1.
        for (int k = 0; k < 17; ++k) slots.push_back(CreateSymbol(k, k == 1 ? 33 : 5, &compiler_));
        EXPECT_EQ(slots[15]->registerNumber, 15);
        EXPECT_EQ(slots[16]->registerNumber, 0);
        EXPECT_EQ(compiler_.context.slots.componentWords[0], (std::array<uint32_t, 4>{5, 5, 5, 5}));
        EXPECT_EQ(compiler_.context.slots.componentWords[1], (std::array<uint32_t, 4>{}));

        IrInstruction* user = CreateInstruction(2, &compiler_);  // ternary
        IrSymbol* s = CreateSymbol(0, 0, &compiler_);
        IrInstruction::SetOperand(user, 1, s);
        // The use list holds instructions, not operand slots, so naming user for slot 1 and again
        // for slot 3 still counts as one use.
        IrSymbol::AddUse(s, 1, user);
        IrSymbol::AddUse(s, 3, user);
        EXPECT_EQ(s->useCount, 1u);
        IrSymbol::Destroy(s, 1);
      }),
      kCompileOk);
  EXPECT_EQ(reports_.Lines(), std::vector<int>{499});
}

class BindingTest : public CompilerTest {};

TEST_F(BindingTest, SharedSymbolsConversionsAndSelectorNormalising) {
  ASSERT_EQ(Compile([&] {
              ShaderContext* context = &compiler_.context;
              IrInstruction* first = CreateInstruction(1, &compiler_);  // binary, component-wise
              IrInstruction* second = CreateInstruction(1, &compiler_);
              // Both instructions name the same registers, so binding the second must find the
              // symbols made for the first. The shared destination then has two definitions.
              for (IrInstruction* n : {first, second}) {
                n->registerTypes[0] = 0;
                n->registerNumbers[0] = 40;
                n->registerTypes[1] = n->registerTypes[2] = 0;
                n->registerNumbers[1] = 1;
                n->registerNumbers[2] = 2;
              }
              // The selectors must be set before binding, which rewrites them. Where the
              // destination selector is 1, in components 2 and 3, the source selector becomes the
              // component's own number, so {0, 0, 0, 0} ends in 2, 3.
              first->selectors[0] = {0, 0, 1, 1};
              first->selectors[1] = {0, 0, 0, 0};
              BindInstructionOperands(context, first);
              BindInstructionOperands(context, second);
              EXPECT_EQ(first->slotSymbols[1], second->slotSymbols[1]);
              EXPECT_EQ(first->slotSymbols[0], second->slotSymbols[0]);
              EXPECT_EQ(first->slotSymbols[0]->definitionCount, 2u);
              EXPECT_EQ(first->selectors[1][2], 2);
              EXPECT_EQ(first->selectors[1][3], 3);

              IrInstruction* reader = CreateInstruction(2, &compiler_);
              // With no destination, only the three sources are bound. Type 27 and each type 26
              // source get a fresh temporary, so shadowCounter, which counts down, drops by 3, and
              // the two type 26 sources do not share a symbol as equal registers did above.
              reader->destinationCount = 0;
              reader->registerTypes[1] = 27;
              reader->registerTypes[2] = 26;
              reader->registerTypes[3] = 26;
              const int32_t counter = compiler_.shadowCounter;
              BindInstructionOperands(context, reader);
              EXPECT_EQ(compiler_.shadowCounter, counter - 3);
              EXPECT_NE(reader->slotSymbols[2], reader->slotSymbols[3]);
              EXPECT_TRUE(context->conversionUsed);
              EXPECT_TRUE(context->type26ConversionInserted);
              // The conversion symbol is a constant-backed temporary: its constant's definition and
              // its load come first, then one conversion per fresh source.
              std::vector<IrInstruction*> block;
              // Head and tail are sentinels, so the walk starts after one and stops at the other.
              // CreateInstruction alone puts nothing in the block, so first, second and reader do
              // not appear.
              for (IrInstruction* n = context->currentBlock->head.next;
                   n != &context->currentBlock->tail; n = n->next) {
                block.push_back(n);
              }
              // Five is the constant's definition and load, one load for the type 27 source, and
              // two conversions for the type 26 sources. The ASSERT guards the indexing below.
              ASSERT_EQ(block.size(), 5u);
              EXPECT_EQ(block[0]->opcode, 118u);
              EXPECT_EQ(block[1]->opcode, op::kConstantLoad);
              IrInstruction* const fromZw = block[2];
              EXPECT_EQ(fromZw->opcode, op::kConstantLoad);
              EXPECT_EQ(fromZw->slotSymbols[0], reader->slotSymbols[1]);
              EXPECT_EQ(fromZw->selectors[1][0], 2);
              EXPECT_EQ(fromZw->selectors[1][1], 3);
              EXPECT_EQ(block[3]->opcode, op::kConversion);
              EXPECT_EQ(block[3]->slotSymbols[0], reader->slotSymbols[2]);
              EXPECT_EQ(block[3]->slotSymbols[1], fromZw->slotSymbols[1]);  // one conversion symbol
              EXPECT_EQ(block[4]->selectors[1], SelectorBytes(tables_.conversionSourceSelectors));

              // This move was never bound or put in a block here, and removing it must not end the
              // compile.
              IrInstruction* move = CreateInstruction(3, &compiler_);
              SymbolTable::RemoveSelectorMove(context->symbols, move);
            }),
            kCompileOk);
  EXPECT_EQ(reports_.Lines(), std::vector<int>{0});
}

class ShadowTest : public CompilerTest {};

TEST_F(ShadowTest, CopyInMakesOneShadowAndACopyAtTheStartEachTime) {
  ASSERT_EQ(Compile([&] {
              ShaderContext* context = &compiler_.context;
              // The static_cast is unchecked, so it relies on CreateSymbol making a SlotSymbol for
              // type 6.
              auto* slot = static_cast<SlotSymbol*>(CreateSymbol(0, 6, &compiler_));
              IrSymbol* shadow = SlotSymbol::CopyIn(slot, 0x00010809u, context, &compiler_);
              IrInstruction* firstCopy = slot->inputCopy;
              // A second CopyIn returns the same shadow but makes a new copy instruction.
              // inputCopy and latestCopy6 then follow the newest copy, which stands first in the
              // entry block.
              EXPECT_EQ(SlotSymbol::CopyIn(slot, 0, context, &compiler_), shadow);
              EXPECT_NE(slot->inputCopy, firstCopy);
              EXPECT_EQ(context->entryBlock->head.next, slot->inputCopy);
              EXPECT_EQ(context->latestCopy6, slot->inputCopy);
              EXPECT_TRUE(context->type6Copy);
              EXPECT_EQ(shadow->registerType, 0u);
              EXPECT_EQ(firstCopy->selectors[0], (std::array<uint8_t, 4>{0, 1, 1, 1}));
              EXPECT_EQ(SlotSymbol::MaskIn(slot, 0x00FF00FFu), shadow);
              EXPECT_EQ(slot->inputCopy->selectors[0][0], 0);
            }),
            kCompileOk);
  EXPECT_EQ(reports_.Lines(), (std::vector<int>{361, 361}));
}

// The shader is compiled as stage 0, the last argument, in place of the default 1. CopyOut still
// uses up one shadow number, but it returns the slot itself and leaves outputCopy null.
TEST_F(ShadowTest, CopyOutInAPixelShaderMakesTheShadowButNoCopy) {
  ASSERT_EQ(Compile(
                [&] {
                  auto* slot = static_cast<SlotSymbol*>(CreateSymbol(0, 20, &compiler_));
                  const int32_t counter = compiler_.shadowCounter;
                  EXPECT_EQ(SlotSymbol::CopyOut(slot, 0, &compiler_.context, &compiler_), slot);
                  EXPECT_EQ(compiler_.shadowCounter, counter - 1);
                  EXPECT_EQ(slot->outputCopy, nullptr);
                },
                0),
            kCompileOk);
}

TEST_F(ShadowTest, ConstantBackedTemporariesShareDefinitions) {
  std::array<uint32_t, 1000> values{};
  values[567] = 2;
  values[974] = 1;  // row 5: a pair
  values[971] = 1;  // query 60 answers 1
  // The block has 1000 values and no groups. It only points at values, which must therefore live
  // through the compile.
  compiler_.stateBlock = {values.data(), static_cast<uint32_t>(values.size()), 0, nullptr};
  ASSERT_EQ(Compile([&] {
              ShaderContext* context = &compiler_.context;
              // Both type 18 temporaries rest on the constant of entry 20, which is cached in the
              // context. Each still gets one definition of its own, and b's is the last
              // instruction in the block.
              IrSymbol* a = CreateSymbol(0, 18, &compiler_);
              IrSymbol* b = CreateSymbol(1, 18, &compiler_);
              const uint32_t k = tables_.constantEntries.entries[20].constant;
              ASSERT_NE(context->constantCache[k], nullptr);
              EXPECT_EQ(a->definitionCount, 1u);
              EXPECT_EQ(b->definitionCount, 1u);
              EXPECT_EQ(context->currentBlock->tail.previous->slotSymbols[0], b);

              IrSymbol* pair = CreateSymbol(0, 31, &compiler_);
              // A pair takes two defining instructions. The last one uses the second selectors,
              // found by going from row 5 to its word and using that as the index into pairRows.
              EXPECT_EQ(pair->definitionCount, 2u);
              EXPECT_EQ(
                  context->currentBlock->tail.previous->selectors[1],
                  SelectorBytes(
                      tables_.pairRows.rows[tables_.selectionRows.rows[5].word].secondSelectors));
              // Type 13 reads the same row 5 but needs one constant only, so it has one definition
              // and its selectors come from the row's selectors13.
              IrSymbol* typed = CreateSymbol(0, 13, &compiler_);
              EXPECT_EQ(context->currentBlock->tail.previous->selectors[1],
                        SelectorBytes(tables_.singleConstantRows.rows[5].selectors13));
              EXPECT_EQ(typed->definitionCount, 1u);
            }),
            kCompileOk);
  EXPECT_TRUE(reports_.Lines().empty());
}

}  // namespace
}  // namespace game::auxlib
