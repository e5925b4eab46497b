/*
 * Builds the compiler's instruction nodes, links them into blocks and answers questions about
 * their registers. CreateInstruction looks up the opcode's class and makes the matching node in
 * the compiler's arena; the base constructor fills the defaults from the tables, then the class's
 * constructor sets its class and slot counts. Some constructors also append the node to the shader
 * context, so creating one can change more than memory. Slot 0 describes the destination and the
 * slots from 1 on the sources, with symbol, register type, register number and selectors kept in
 * parallel arrays.
 */
#include "game/auxlib/instruction.h"

#include "game/auxlib/binding.h"
#include "game/auxlib/compiler.h"
#include "game/auxlib/containers.h"
#include "game/auxlib/symbol.h"
#include "game/auxlib/tables.h"

namespace game::auxlib {
namespace {

constexpr const char* kInstructionFile = "ir_instruction.cpp";

// The descriptors are handed out by address, so they need static storage.
constexpr TypeDescriptor kRootDescriptor{"object"};
constexpr TypeDescriptor kInstructionDescriptor{"IrInstruction"};
constexpr TypeDescriptor kFetchDescriptor{"FetchInstruction"};
constexpr TypeDescriptor kSampledFetchDescriptor{"SampledFetchInstruction"};
constexpr TypeDescriptor kLinkedUnaryDescriptor{"LinkedUnaryInstruction"};
constexpr TypeDescriptor kLinkedBinaryDescriptor{"LinkedBinaryInstruction"};
constexpr TypeDescriptor kDefinitionDescriptor{"DefinitionInstruction"};
constexpr TypeDescriptor kConstantDefinitionDescriptor{"ConstantDefinitionInstruction"};
constexpr TypeDescriptor kSlotDescriptor{"SlotInstruction"};
constexpr TypeDescriptor kShadowCopyDescriptor{"ShadowCopyInstruction"};

// What sets one fixed-opcode class apart from another, so that a single node type can serve them
// all.
struct FixedClass {
  InstructionClass cls;
  uint32_t opcode;
  int32_t destinationCount;
  int32_t sourceCount;
  // Whether the constructor appends the node to the shader context.
  bool registers;
  // Whether slot 0 takes the empty selectors in place of the default destination ones.
  bool emptyDestination;
  TypeDescriptor descriptor;
};
constexpr FixedClass kFixedClasses[] = {
    {InstructionClass::kInstruction134, 134, 0, 2, true, true, {"Instruction134"}},
    {InstructionClass::kInstruction135, 135, 0, 1, true, false, {"Instruction135"}},
    {InstructionClass::kInstruction136, 136, 0, 1, true, false, {"Instruction136"}},
    {InstructionClass::kInstruction125, 125, 1, 0, true, false, {"Instruction125"}},
    {InstructionClass::kInstruction126, 126, 1, 1, false, false, {"Instruction126"}},
    {InstructionClass::kInstruction128, 128, 1, 1, false, false, {"Instruction128"}},
    {InstructionClass::kInstruction142, 142, 1, 0, false, false, {"Instruction142"}},
    {InstructionClass::kInstruction143, 143, 1, 0, false, false, {"Instruction143"}},
    {InstructionClass::kInstruction144, 144, 1, 0, false, false, {"Instruction144"}},
    {InstructionClass::kInstruction145, 145, 1, 0, false, false, {"Instruction145"}},
};
const FixedClass& FixedClassOf(InstructionClass cls) {
  for (const FixedClass& fixed : kFixedClasses) {
    if (fixed.cls == cls) return fixed;
  }
  // A class without a row gets the first one, opcode 134 included, so a new fixed class needs a
  // row of its own.
  return kFixedClasses[0];
}

// Constructors call this last, so that the context receives a node whose class, counts and
// selectors are already set. The flag goes on before the append for the same reason.
void Register(IrInstruction* instruction) {
  instruction->flags |= kInstructionRegistering;
  instruction->compiler->context.AppendInstruction(instruction);
}

// Indexed as EncodeTextureFetch reads them; the zeros at 12 to 14 encode as offsets of 0.
constexpr std::array<uint16_t, 15> kSamplerDefaults = {3, 3, 3, 7, 7, 3, 3, 1, 0, 1, 0, 0, 0, 0, 0};

void SetCounts(IrInstruction* instruction, int32_t destinations, int32_t sources) {
  instruction->destinationCount = destinations;
  instruction->sourceCount = sources;
}

}  // namespace

const OpcodeInfo& OpcodeInfoOf(ShaderCompiler* compiler, uint32_t opcode) {
  // The reference returned points into the compiler's own table, so the bound is checked before it
  // is formed.
  RequireInTable(compiler, opcode < kOpcodeCount, "opcode < kOpcodeCount", kInstructionFile, 0);
  return compiler->tables.opcodeInfo.entries[opcode];
}

const RegisterTypeInfo& RegisterTypeOf(ShaderCompiler* compiler, uint32_t registerType) {
  RequireInTable(compiler, registerType < kRegisterTypeCount, "registerType < kRegisterTypeCount",
                 kInstructionFile, 0);
  return compiler->tables.registerTypes.entries[registerType];
}

IrInstruction::IrInstruction(uint32_t opcode, ShaderCompiler* owner)
    : opcode(opcode), compiler(owner) {
  // -1 stands for no register number yet; most nodes get theirs later, from a symbol or a fixed
  // destination.
  registerNumbers.fill(-1);
  registerTypes.fill(kNoRegisterType);
  for (auto& words : componentWords) words.fill(3);
  if (owner == nullptr) return;  // a block's sentinel
  // Serials follow the order of creation within one compiler.
  serial = owner->instructionCounter++;
  const Tables& tables = owner->tables;
  const bool scalar = (OpcodeInfoOf(owner, opcode).flags & kOpcodeScalar) != 0;
  selectors[0] = SelectorBytes(tables.defaultDestinationSelectors);
  for (uint32_t slot = 1; slot < kSlotsPerInstruction; ++slot) {
    // A vector opcode has the same selectors in every source slot. A scalar one has one set for
    // slot 1 and another for the slots from 2 on.
    const uint32_t word = !scalar     ? tables.defaultSourceSelectors
                          : slot == 1 ? tables.scalarFirstSourceSelectors
                                      : tables.scalarOtherSourceSelectors;
    selectors[slot] = SelectorBytes(word);
  }
  ownSelectors = SelectorBytes(tables.defaultSourceSelectors);
}

const TypeDescriptor* IrInstruction::GetTypeDescriptor() const { return &kInstructionDescriptor; }

// A slot or component out of range is ignored without a report, and the value is cut to a byte.
void IrInstruction::StoreComponentSelector(uint32_t slot, uint32_t component, uint32_t value) {
  if (slot < kSlotsPerInstruction && component < 4) {
    selectors[slot][component] = static_cast<uint8_t>(value);
  }
}

void IrInstruction::SetComponentSelector(uint32_t slot, uint32_t component, uint32_t value) {
  // Selectors 4 and 5 are reported and dropped, leaving the old selector in place.
  if (!auxlib::Check(compiler->tables, value != 4 && value != 5, "selector != 4 && selector != 5",
                     kInstructionFile, 1712)) {
    return;
  }
  StoreComponentSelector(slot, component, value);
}

// Copies the symbol's type and requested index into the slot, so later changes to the symbol do
// not reach the node. A null symbol leaves the slot as it was, without a report.
void IrInstruction::SetOperand(IrInstruction* instruction, uint32_t slot, IrSymbol* symbol) {
  if (!auxlib::Check(instruction->compiler->tables, slot < kSlotsPerInstruction, "slot < 6",
                     kInstructionFile, 251) ||
      symbol == nullptr) {
    return;
  }
  instruction->registerTypes[slot] = symbol->registerType;
  instruction->slotSymbols[slot] = symbol;
  instruction->registerNumbers[slot] = symbol->requestedIndex;
}

// Takes the node out of its block's chain and, if flagged, out of the context's copy array. Unlink
// keeps the node's own links, so a walk standing on it can still step on; for the same reason a
// node should be removed only once, as a second call would write those old links back into its
// neighbours.
void IrInstruction::Remove(IrInstruction* instruction) {
  instruction->flags &= ~kInstructionLive;
  // A node that was never put in a block has null links, which Unlink would follow.
  if (instruction->previous != nullptr && instruction->next != nullptr) Unlink(instruction);
  // The flag spares other nodes the linear search through the copies.
  if ((instruction->flags & kInstructionInCopyArray) == 0) return;
  PointerArray* copies = instruction->compiler->context.copies;
  if (copies == nullptr) return;
  for (uint32_t i = 0; i < copies->count; ++i) {
    if (copies->storage[i] == instruction) {
      PointerArray::RemoveAt(copies, i);
      return;
    }
  }
}

void IrInstruction::RemoveSelectorMove(IrInstruction* instruction) {
  ShaderContext& context = instruction->compiler->context;
  // The symbol table lets go of the move first, while the node is still live and linked.
  if (instruction->registerTypes[0] == kSelectorMoveType && context.symbols != nullptr) {
    SymbolTable::RemoveSelectorMove(context.symbols, instruction);
  }
  instruction->flags &= ~kInstructionLive;
  if (instruction->previous != nullptr && instruction->next != nullptr) Unlink(instruction);
}

// Reports each broken rule through auxlib::Check and returns true whatever it finds, so the result
// says nothing about the node.
bool IrInstruction::Check(const IrInstruction* instruction) {
  const Tables& tables = instruction->compiler->tables;
  const auto checkSlot = [&](uint32_t i, int symbolLine, int typeLine, int numberLine) {
    const IrSymbol* symbol = instruction->slotSymbols[i];
    // Without a symbol the two comparisons below have nothing to read, so the slot's check ends
    // here.
    if (!auxlib::Check(tables, symbol != nullptr, "slot symbol != NULL", kInstructionFile,
                       symbolLine)) {
      return;
    }
    auxlib::Check(tables, instruction->registerTypes[i] == symbol->registerType,
                  "slot register type == symbol register type", kInstructionFile, typeLine);
    // SetOperand stores the requested index, while the symbol may hold another number by now, so
    // either one is accepted.
    auxlib::Check(tables,
                  instruction->registerNumbers[i] == symbol->registerNumber ||
                      instruction->registerNumbers[i] == symbol->requestedIndex,
                  "slot register == symbol register or requested index", kInstructionFile,
                  numberLine);
  };
  for (int32_t i = 0; i < instruction->destinationCount && i < 1; ++i) {
    checkSlot(static_cast<uint32_t>(i), 136, 137, 139);
    instruction->CheckOperands();
  }
  // A binary node has 1 + 2 - 1 = 2 as its last slot, so slots 1 and 2 are checked. The loop also
  // stops at the end of the slot arrays.
  const int32_t last = instruction->destinationCount + instruction->sourceCount - 1;
  for (int32_t i = 1; i <= last && i < static_cast<int32_t>(kSlotsPerInstruction); ++i) {
    checkSlot(static_cast<uint32_t>(i), 145, 146, 148);
    // The node is const here, but the failure hook is not, hence the cast: a check can end up
    // changing the node.
    if (!instruction->CheckOperands())
      const_cast<IrInstruction*>(instruction)->OnOperandCheckFailed();
  }
  // The block is set by InsertAtEnd and InsertAtStart, so a node is to be checked only after it
  // has been placed.
  auxlib::Check(tables, instruction->block != nullptr, "instruction->block != NULL",
                kInstructionFile, 153);
  return true;
}

void IrInstruction::SetFixedDestination(IrInstruction* instruction, ShaderContext* context,
                                        uint32_t registerType, int32_t registerNumber) {
  instruction->registerNumbers[0] = registerNumber;
  // Slot 0 holds a type and a number but no symbol is set here; a count of 0 makes Check pass over
  // the slot.
  instruction->destinationCount = 0;
  instruction->registerTypes[0] = registerType;
  // Set before the append; the first flag is what later makes Remove search the copy array.
  instruction->flags |= kInstructionInCopyArray | kInstructionFixed;
  context->AppendInstruction(instruction);
}

// Sets no class of its own, unlike its siblings, and so keeps the default of the member.
UnaryInstruction::UnaryInstruction(uint32_t opcode, ShaderCompiler* compiler)
    : IrInstruction(opcode, compiler) {
  SetCounts(this, 1, 1);
}
BinaryInstruction::BinaryInstruction(uint32_t opcode, ShaderCompiler* compiler)
    : IrInstruction(opcode, compiler) {
  instructionClass = InstructionClass::kBinary;
  SetCounts(this, 1, 2);
}
TernaryInstruction::TernaryInstruction(uint32_t opcode, ShaderCompiler* compiler)
    : IrInstruction(opcode, compiler) {
  instructionClass = InstructionClass::kTernary;
  SetCounts(this, 1, 3);
}
NullaryInstruction::NullaryInstruction(uint32_t opcode, ShaderCompiler* compiler,
                                       bool withDestination)
    : IrInstruction(opcode, compiler) {
  instructionClass =
      withDestination ? InstructionClass::kNullary : InstructionClass::kNullaryNoDestination;
  SetCounts(this, withDestination ? 1 : 0, 0);
  // Replaces the destination selectors the base constructor has just filled in.
  if (!withDestination) selectors[0] = SelectorBytes(compiler->tables.emptySelectors);
}
FetchInstruction::FetchInstruction(uint32_t opcode, ShaderCompiler* compiler)
    : IrInstruction(opcode, compiler) {
  instructionClass = InstructionClass::kFetch;
  SetCounts(this, 1, 1);
}
const TypeDescriptor* FetchInstruction::GetTypeDescriptor() const { return &kFetchDescriptor; }

SampledFetchInstruction::SampledFetchInstruction(uint32_t opcode, ShaderCompiler* compiler)
    : IrInstruction(opcode, compiler) {
  instructionClass = InstructionClass::kSampledFetch;
  SetCounts(this, 1, 1);
  fetchConstantId = -1;
  // Type 0 replaces the kNoRegisterType that the base constructor put in both slots.
  registerTypes[0] = registerTypes[1] = 0;
  // Each node owns its sampler state, so changing one fetch leaves the others alone.
  samplerState = NewOnArena<SamplerState>(&compiler->arena);
  samplerState->fields = kSamplerDefaults;
}
const TypeDescriptor* SampledFetchInstruction::GetTypeDescriptor() const {
  return &kSampledFetchDescriptor;
}

TypedUnaryInstruction::TypedUnaryInstruction(uint32_t opcode, ShaderCompiler* compiler)
    : IrInstruction(opcode, compiler) {
  instructionClass = InstructionClass::kTypedUnary;
  SetCounts(this, 1, 1);
  registerNumbers[0] = registerNumbers[1] = -1;
  registerTypes[0] = registerTypes[1] = 0;
}

LinkedUnaryInstruction::LinkedUnaryInstruction(uint32_t opcode, ShaderCompiler* compiler)
    : IrInstruction(opcode, compiler) {
  instructionClass = InstructionClass::kLinkedUnary;
  SetCounts(this, 1, 1);
  // Comes after the class and counts, which the context may read.
  Register(this);
}
const TypeDescriptor* LinkedUnaryInstruction::GetTypeDescriptor() const {
  return &kLinkedUnaryDescriptor;
}
// Keeps the base method's rule; only the text, file and line of the report differ.
void LinkedUnaryInstruction::SetComponentSelector(uint32_t slot, uint32_t component,
                                                  uint32_t value) {
  if (!auxlib::Check(compiler->tables, value != 4 && value != 5, "selector < 4 || selector > 5",
                     "alu_encoder.cpp", 1686)) {
    return;
  }
  StoreComponentSelector(slot, component, value);
}

LinkedBinaryInstruction::LinkedBinaryInstruction(uint32_t opcode, ShaderCompiler* compiler)
    : IrInstruction(opcode, compiler) {
  instructionClass = InstructionClass::kLinkedBinary;
  SetCounts(this, 1, 2);
  Register(this);
}
const TypeDescriptor* LinkedBinaryInstruction::GetTypeDescriptor() const {
  return &kLinkedBinaryDescriptor;
}
void LinkedBinaryInstruction::SetComponentSelector(uint32_t slot, uint32_t component,
                                                   uint32_t value) {
  if (!auxlib::Check(compiler->tables, value != 4 && value != 5, "selector < 4 || selector > 5",
                     "alu_encoder.cpp", 1699)) {
    return;
  }
  StoreComponentSelector(slot, component, value);
}

FixedOpcodeInstruction::FixedOpcodeInstruction(InstructionClass cls, ShaderCompiler* compiler)
    : IrInstruction(FixedClassOf(cls).opcode, compiler) {
  // The row is looked up a second time because the base constructor needed its opcode before this
  // body runs.
  const FixedClass& fixed = FixedClassOf(cls);
  instructionClass = cls;
  SetCounts(this, fixed.destinationCount, fixed.sourceCount);
  if (fixed.emptyDestination) selectors[0] = SelectorBytes(compiler->tables.emptySelectors);
  if (fixed.registers) Register(this);
}
const TypeDescriptor* FixedOpcodeInstruction::GetTypeDescriptor() const {
  // Found through the node's class, so changing instructionClass later would change the type it
  // reports.
  return &FixedClassOf(instructionClass).descriptor;
}

// Fills slot 0 as SetOperand would but without its null test, so the symbol must exist. Opcode 118
// defines a constant and 117 anything else.
DefinitionInstruction::DefinitionInstruction(IrSymbol* symbol, ShaderCompiler* compiler,
                                             bool constant)
    : IrInstruction(constant ? 118 : 117, compiler) {
  instructionClass =
      constant ? InstructionClass::kConstantDefinition : InstructionClass::kDefinition;
  SetCounts(this, 1, 0);
  registerTypes[0] = symbol->registerType;
  slotSymbols[0] = symbol;
  registerNumbers[0] = symbol->requestedIndex;
  // Marks the symbol as soon as the node is built, even before the node is placed in a block.
  symbol->hasDefinition = 1;
}
const TypeDescriptor* DefinitionInstruction::GetTypeDescriptor() const {
  return instructionClass == InstructionClass::kConstantDefinition ? &kConstantDefinitionDescriptor
                                                                   : &kDefinitionDescriptor;
}

SlotInstruction::SlotInstruction(ShaderCompiler* compiler) : IrInstruction(122, compiler) {
  instructionClass = InstructionClass::kSlot;
  SetCounts(this, 1, 0);
  // Marked as fixed but not appended to the context; placing it is left to the caller.
  flags |= kInstructionFixed;
}
const TypeDescriptor* SlotInstruction::GetTypeDescriptor() const { return &kSlotDescriptor; }

ShadowCopyInstruction::ShadowCopyInstruction(ShaderCompiler* compiler)
    : IrInstruction(48, compiler) {
  instructionClass = InstructionClass::kShadowCopy;
  SetCounts(this, 0, 1);
  flags |= 0x12;
  // Appends directly, without going through Register.
  compiler->context.AppendInstruction(this);
}
const TypeDescriptor* ShadowCopyInstruction::GetTypeDescriptor() const {
  return &kShadowCopyDescriptor;
}

void IrBlock::InsertAtEnd(IrBlock* block, IrInstruction* instruction) {
  // Going in before the tail sentinel gives the node two real neighbours, which Unlink relies on.
  // Its old links are overwritten, so it must not be in another chain.
  InsertBefore(instruction, &block->tail);
  instruction->block = block;
}

void IrBlock::InsertAtStart(IrBlock* block, IrInstruction* instruction) {
  // Each node goes right behind the head sentinel, so A then B inserted this way stand as B, A.
  InsertAfter(instruction, &block->head);
  instruction->block = block;
}

IrInstruction* CreateInstruction(uint32_t opcode, ShaderCompiler* compiler) {
  using C = InstructionClass;
  const uint32_t number = OpcodeInfoOf(compiler, opcode).classNumber;
  // Checked before the cast, so that the switch sees only numbers the factory knows.
  RequireInTable(compiler, number < static_cast<uint32_t>(C::kFactoryCount),
                 "class < kFactoryCount", kInstructionFile, 0);
  Arena* arena = &compiler->arena;
  switch (static_cast<C>(number)) {
    case C::kUnary:
      return NewOnArena<UnaryInstruction>(arena, opcode, compiler);
    case C::kBinary:
      return NewOnArena<BinaryInstruction>(arena, opcode, compiler);
    case C::kTernary:
      return NewOnArena<TernaryInstruction>(arena, opcode, compiler);
    case C::kNullary:
      return NewOnArena<NullaryInstruction>(arena, opcode, compiler, true);
    case C::kNullaryNoDestination:
      return NewOnArena<NullaryInstruction>(arena, opcode, compiler, false);
    case C::kFetch:
      return NewOnArena<FetchInstruction>(arena, opcode, compiler);
    case C::kSampledFetch:
      return NewOnArena<SampledFetchInstruction>(arena, opcode, compiler);
    case C::kTypedUnary:
      return NewOnArena<TypedUnaryInstruction>(arena, opcode, compiler);
    case C::kLinkedUnary:
      return NewOnArena<LinkedUnaryInstruction>(arena, opcode, compiler);
    case C::kLinkedBinary:
      return NewOnArena<LinkedBinaryInstruction>(arena, opcode, compiler);
    default:
      // The node's opcode comes from its row in kFixedClasses, not from the argument.
      return NewOnArena<FixedOpcodeInstruction>(arena, static_cast<C>(number), compiler);
  }
}

uint32_t GetSlotAddressing(const IrInstruction* instruction, uint32_t slot) {
  const IrInstruction* producer = instruction->producers[slot];
  // The producer's destination type wins over the slot's own, which counts only when no producer
  // is linked.
  const uint32_t type =
      producer != nullptr ? producer->registerTypes[0] : instruction->registerTypes[slot];
  // The numbering is not passed through: class 1 becomes 2, class 2 becomes 1 and the rest 0.
  switch (RegisterTypeOf(instruction->compiler, type).addressingClass) {
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return 0;
  }
}

int32_t GetRegisterNumber(const IrInstruction* instruction) {
  const int32_t number = instruction->registerNumbers[0];
  if ((instruction->flags & kInstructionRemapped) == 0) return number;
  const auto& remap = instruction->compiler->registerRemap;
  // A flagged node with number -1, or one beyond the map, is reported and keeps its own number.
  // Testing for a negative first keeps it from turning into a huge index.
  if (!auxlib::Check(instruction->compiler->tables,
                     number >= 0 && static_cast<size_t>(number) < remap.size(),
                     "register < remap size", kInstructionFile, 0)) {
    return number;
  }
  return remap[static_cast<size_t>(number)];
}

uint32_t GetDestinationClass(uint32_t t, const ShaderCompiler* compiler) {
  // Stage 0 accepts only types 7 and 8, so type 4, which other stages pass through, gives
  // kNoRegisterType here.
  if (compiler->context.stage == 0) return (t == 7 || t == 8) ? t : kNoRegisterType;
  // Some types stand for themselves and others fold into one of them: 19 gives 4, 21 gives 8 and
  // 43 stays 43.
  switch (t) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 43:
    case 44:
      return t;
    case 19:
    case 20:
    case 23:
    case 24:
    case 32:
    case 33:
      return 4;
    case 21:
    case 22:
      return 8;
    default:
      return kNoRegisterType;
  }
}

// The argument is not looked at, so every node gives the base descriptor, whatever its class.
const TypeDescriptor* GetBaseTypeDescriptor(const IrInstruction*) {
  return &kInstructionDescriptor;
}
const TypeDescriptor* GetRootTypeDescriptor() { return &kRootDescriptor; }

}  // namespace game::auxlib
