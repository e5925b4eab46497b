// game/auxlib/instruction.h: the compiler's intermediate instructions, their classes and the
// blocks that chain them. An opcode selects a class through the opcode information table; the
// class sets the counts and presets that the binding and the encoders read.
#pragma once

#include <array>
#include <cstdint>

#include "game/auxlib/module_records.h"

namespace game::auxlib {

class ShaderCompiler;
struct ShaderContext;
struct IrSymbol;
struct IrBlock;
struct InstructionStream;

inline constexpr uint32_t kSlotsPerInstruction = 6;
inline constexpr uint32_t kNoRegisterType = 48;
inline constexpr uint32_t kSelectorMoveType = 11;

// Flags word.
inline constexpr uint32_t kInstructionLive = 0x1;
inline constexpr uint32_t kInstructionInCopyArray = 0x2;
inline constexpr uint32_t kInstructionRegistering = 0x18;
inline constexpr uint32_t kInstructionFixed = 0x40;
inline constexpr uint32_t kInstructionRemapped = 0x80;

struct TypeDescriptor {
  const char* name;
};

// The texture fetch's sampler state: fifteen 16-bit fields.
struct SamplerState {
  std::array<uint16_t, 15> fields{};
};

struct IrInstruction {
  // Base construction for `opcode`; the class's constructor sets its presets after it. A
  // sentinel (no compiler) takes no serial number.
  IrInstruction(uint32_t opcode, ShaderCompiler* compiler);
  virtual ~IrInstruction() = default;

  virtual int32_t GetSourceCount() const { return sourceCount; }
  virtual int32_t GetDestinationCount() const { return destinationCount; }
  virtual const TypeDescriptor* GetTypeDescriptor() const;
  // The per-operand check Check runs, and what it runs when that answers false.
  virtual bool CheckOperands() const { return true; }
  virtual void OnOperandCheckFailed() {}
  virtual bool CanFoldSwizzle() const { return true; }
  // Stores a selector byte unchecked (the slot mask operations' call).
  virtual void StoreComponentSelector(uint32_t slot, uint32_t component, uint32_t value);
  // Refuses selectors 4 and 5 with a report.
  virtual void SetComponentSelector(uint32_t slot, uint32_t component, uint32_t value);
  uint8_t GetComponentSelector(uint32_t slot, uint32_t component) const {
    return selectors[slot][component];
  }

  InstructionClass instructionClass = InstructionClass::kUnary;
  IrInstruction* previous = nullptr;
  IrInstruction* next = nullptr;
  int32_t destinationCount = 1;
  int32_t sourceCount = 0;
  uint32_t opcode = 0;
  std::array<IrSymbol*, kSlotsPerInstruction> slotSymbols{};
  uint32_t predicate = 0;  // 0 not predicated, 2 run when false, 3 run when true
  std::array<int32_t, kSlotsPerInstruction> registerNumbers{};
  std::array<uint32_t, kSlotsPerInstruction> registerTypes{};
  uint32_t destinationRelative = 0;
  uint32_t sourceRelative = 0;
  std::array<std::array<uint8_t, 4>, kSlotsPerInstruction> selectors{};
  std::array<uint8_t, kSlotsPerInstruction> negate{};
  std::array<uint8_t, kSlotsPerInstruction> absolute{};
  uint8_t saturate = 0;
  IrInstruction* linked = nullptr;        // the copy-destination encoder's source
  IrInstruction* mappedLinked = nullptr;  // the mapped-destination encoder's source
  uint32_t fetchConstantIndex = 0;
  int32_t fetchConstantId = 0;
  uint32_t coordinateMode = 0;
  SamplerState* samplerState = nullptr;
  std::array<uint32_t, kSlotsPerInstruction> fixedRegisters{};
  uint32_t serial = 0;
  uint32_t flags = kInstructionLive;
  std::array<IrInstruction*, 32> producers{};
  std::array<std::array<uint32_t, 4>, 32> componentWords{};
  std::array<uint32_t, 4> selectorMoveKeys{};  // the key words of a selector move
  std::array<uint8_t, 4> ownSelectors{};
  IrBlock* block = nullptr;
  ShaderCompiler* compiler = nullptr;

  static void SetOperand(IrInstruction* instruction, uint32_t slot, IrSymbol* symbol);
  static void Remove(IrInstruction* instruction);
  static void RemoveSelectorMove(IrInstruction* instruction);
  static bool Check(const IrInstruction* instruction);
  static void SetFixedDestination(IrInstruction* instruction, ShaderContext* context,
                                  uint32_t registerType, int32_t registerNumber);
};

// The class of every instruction the factories make, and the four the symbol code makes.
struct UnaryInstruction : IrInstruction {
  UnaryInstruction(uint32_t opcode, ShaderCompiler* compiler);
};
struct BinaryInstruction : IrInstruction {
  BinaryInstruction(uint32_t opcode, ShaderCompiler* compiler);
};
struct TernaryInstruction : IrInstruction {
  TernaryInstruction(uint32_t opcode, ShaderCompiler* compiler);
};
struct NullaryInstruction : IrInstruction {
  NullaryInstruction(uint32_t opcode, ShaderCompiler* compiler, bool withDestination);
};
struct FetchInstruction : IrInstruction {
  FetchInstruction(uint32_t opcode, ShaderCompiler* compiler);
  const TypeDescriptor* GetTypeDescriptor() const override;
};
struct SampledFetchInstruction : IrInstruction {
  SampledFetchInstruction(uint32_t opcode, ShaderCompiler* compiler);
  const TypeDescriptor* GetTypeDescriptor() const override;
};
struct TypedUnaryInstruction : IrInstruction {
  TypedUnaryInstruction(uint32_t opcode, ShaderCompiler* compiler);
};
struct LinkedUnaryInstruction : IrInstruction {
  LinkedUnaryInstruction(uint32_t opcode, ShaderCompiler* compiler);
  const TypeDescriptor* GetTypeDescriptor() const override;
  void SetComponentSelector(uint32_t slot, uint32_t component, uint32_t value) override;
};
struct LinkedBinaryInstruction : IrInstruction {
  LinkedBinaryInstruction(uint32_t opcode, ShaderCompiler* compiler);
  const TypeDescriptor* GetTypeDescriptor() const override;
  void SetComponentSelector(uint32_t slot, uint32_t component, uint32_t value) override;
};
// The classes named after the opcode they keep, whatever they are given.
struct FixedOpcodeInstruction : IrInstruction {
  FixedOpcodeInstruction(InstructionClass cls, ShaderCompiler* compiler);
  const TypeDescriptor* GetTypeDescriptor() const override;
};
struct DefinitionInstruction : IrInstruction {
  DefinitionInstruction(IrSymbol* symbol, ShaderCompiler* compiler, bool constant);
  const TypeDescriptor* GetTypeDescriptor() const override;
};
struct SlotInstruction : IrInstruction {
  explicit SlotInstruction(ShaderCompiler* compiler);
  const TypeDescriptor* GetTypeDescriptor() const override;
};
struct ShadowCopyInstruction : IrInstruction {
  explicit ShadowCopyInstruction(ShaderCompiler* compiler);
  const TypeDescriptor* GetTypeDescriptor() const override;
};

// Blocks keep their instructions between a head and a tail sentinel.
struct IrBlock {
  IrBlock() : head(0, nullptr), tail(0, nullptr) {
    head.next = &tail;
    tail.previous = &head;
  }
  virtual ~IrBlock() = default;
  // How the symbol code hands a block the instructions it makes: at its end.
  virtual void AddInstruction(IrInstruction* instruction) { InsertAtEnd(this, instruction); }

  IrInstruction head;
  IrInstruction tail;

  static void InsertAtEnd(IrBlock* block, IrInstruction* instruction);
  static void InsertAtStart(IrBlock* block, IrInstruction* instruction);
};

// The class the opcode's information names, made on the compiler's arena. An opcode or class
// outside the tables is a compile error (kBadTable).
IrInstruction* CreateInstruction(uint32_t opcode, ShaderCompiler* compiler);
const OpcodeInfo& OpcodeInfoOf(ShaderCompiler* compiler, uint32_t opcode);
const RegisterTypeInfo& RegisterTypeOf(ShaderCompiler* compiler, uint32_t registerType);

// 0, 1 or 2, from the addressing class of the slot's register type (its producer's when it
// has one).
uint32_t GetSlotAddressing(const IrInstruction* instruction, uint32_t slot);
int32_t GetRegisterNumber(const IrInstruction* instruction);
uint32_t GetDestinationClass(uint32_t registerType, const ShaderCompiler* compiler);

const TypeDescriptor* GetBaseTypeDescriptor(const IrInstruction* instruction);
const TypeDescriptor* GetRootTypeDescriptor();

}  // namespace game::auxlib
