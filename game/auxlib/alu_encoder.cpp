/*
 * Turns one IR instruction into the fields of a microcode instruction. EncodeInstruction picks an
 * encoder from the instruction's class; the ALU encoders record the node in the stream, then write
 * sources, opcode, destination and predicate. A scalar and a vector node may share one output
 * instruction, so several fields are merged with, or checked against, what is already in the
 * output, and the output has to be prepared before the first node is encoded. Source encoding may
 * also rewrite the node's selectors, so swizzles are taken from them only afterwards.
 * Inconsistencies are reported through Check and ReportCheck.
 */
#include "game/auxlib/compiler.h"
#include "game/auxlib/encoders.h"
#include "game/auxlib/instruction.h"
#include "game/auxlib/tables.h"

namespace game::auxlib {
namespace {

constexpr const char* kAluFile = "alu_encoder.cpp";
using A = AluField;

// Writes the whole field; callers that add bits to a mask read it with Get first and OR them in.
void Set(uint8_t* out, A field, uint32_t value) {
  WriteField(out, kAluFields[static_cast<size_t>(field)], value);
}
uint32_t Get(const uint8_t* out, A field) { return ReadField(out, field); }
// Reaches single bits through an unnamed one-bit field, for the constant addressing bits that are
// set one at a time.
void SetBit(uint8_t* out, uint32_t word, uint32_t bit, bool on) {
  WriteField(out, MicrocodeField{static_cast<uint8_t>(word), static_cast<uint8_t>(bit), 1, ""},
             on ? 1 : 0);
}
bool Bit(const uint8_t* out, uint32_t word, uint32_t bit) {
  return ((ReadWord(out, word) >> bit) & 1) != 0;
}

const Tables& TablesOf(const IrInstruction* node) { return node->compiler->tables; }

bool IsScalar(const IrInstruction* node) {
  return (OpcodeInfoOf(node->compiler, node->opcode).flags & kOpcodeScalar) != 0;
}
// The range check guards the table index. Callers cut the result to 6 bits for a scalar opcode and
// 5 for a vector one.
uint32_t HardwareOpcode(const IrInstruction* node, uint32_t opcode) {
  RequireInTable(node->compiler, opcode < kOpcodeCount, "opcode < kOpcodeCount", kAluFile, 0);
  return TablesOf(node).hardwareOpcodes.opcodes[opcode];
}
bool AllEqual(const std::array<uint8_t, 4>& s) {
  return s[0] == s[1] && s[1] == s[2] && s[2] == s[3];
}

// Added only to relatively addressed temporaries in EncodeAluSource; constants use their fixed
// register as it is.
uint32_t RelativeBase(const IrInstruction* node) {
  const ShaderContext& context = node->compiler->context;
  return context.stage != 0 ? context.vertexRelativeBase : context.pixelRelativeBase;
}

// The predicate field belongs to the whole instruction. A 0 found there passes as not yet set;
// otherwise both nodes must agree, so a node with 3 after one with 2 is reported.
void EncodePredicate(IrInstruction* node, uint8_t* out, int line) {
  const uint32_t p = Get(out, A::kPredicate);
  Check(TablesOf(node), p == 0 || p == node->predicate, "predicate matches co-issued", kAluFile,
        line);
  Set(out, A::kPredicate, node->predicate & 3);
}

// The destination taken from a linked instruction, or the defaults when it is gone.
void TakeDestination(IrInstruction* node, const IrInstruction* linked, bool mapped) {
  // The linked instruction counts only while it is live. With mapped, its register goes through
  // GetRegisterNumber instead of being copied raw, and this node must not already be flagged as
  // remapped.
  if (linked != nullptr && (linked->flags & kInstructionLive) != 0) {
    node->registerTypes[0] = linked->registerTypes[0];
    if (mapped) {
      Check(TablesOf(node), (node->flags & kInstructionRemapped) == 0, "!(flags & 0x80)", kAluFile,
            2813);
    }
    node->registerNumbers[0] = mapped ? GetRegisterNumber(linked) : linked->registerNumbers[0];
    node->selectors[0] = linked->selectors[0];
  } else {
    // Without a live link the node is still encoded, with register 0, type 0 and the default
    // selectors.
    node->registerNumbers[0] = 0;
    node->registerTypes[0] = 0;
    node->selectors[0] = SelectorBytes(TablesOf(node).defaultDestinationSelectors);
  }
}

}  // namespace

// A class not listed here gets kNone, which EncodeInstruction reports without writing anything, so
// a new class needs a case.
EncoderKind EncoderOf(InstructionClass cls) {
  using C = InstructionClass;
  switch (cls) {
    case C::kUnary:
    case C::kBinary:
    case C::kTernary:
    case C::kNullary:
    case C::kNullaryNoDestination:
    case C::kTypedUnary:
    case C::kInstruction126:
    case C::kInstruction128:
      return EncoderKind::kAlu;
    case C::kLinkedUnary:
    case C::kLinkedBinary:
    case C::kInstruction142:
    case C::kInstruction143:
    case C::kInstruction144:
    case C::kInstruction145:
      return EncoderKind::kAluCopyDestination;
    case C::kShadowCopy:
      return EncoderKind::kMove;
    case C::kInstruction135:
    case C::kInstruction136:
      return EncoderKind::kExportMove;
    case C::kSampledFetch:
      return EncoderKind::kTextureFetch;
    default:
      return EncoderKind::kNone;
  }
}

void EncodeInstruction(IrInstruction* node, InstructionStream& stream, uint8_t* out) {
  switch (EncoderOf(node->instructionClass)) {
    case EncoderKind::kAlu:
      EncodeAluInstruction(node, stream, out);
      break;
    case EncoderKind::kAluCopyDestination:
      EncodeAluCopyDestination(node, stream, out);
      break;
    case EncoderKind::kAluMappedDestination:
      EncodeAluMappedDestination(node, stream, out, node->compiler);
      break;
    case EncoderKind::kMove:
      EncodeMove(node, stream, out, node->compiler);
      break;
    case EncoderKind::kExportMove:
      EncodeExportMove(node, stream, out);
      break;
    case EncoderKind::kTextureFetch:
      EncodeTextureFetch(node, stream, out, node->compiler);
      break;
    case EncoderKind::kNone:
      ReportCheck(TablesOf(node), "class has an encoder", kAluFile, 0);
      break;
  }
}

// Each component takes two bits holding its selector relative to its own position, so the identity
// 0,1,2,3 gives 0. Replicating component 0 gives 0, 3, 2, 1 from the low bits up, which is 0x6C.
uint8_t SwizzleByte(const IrInstruction* node, uint32_t slot) {
  uint32_t byte = 0;
  for (uint32_t k = 0; k < 4; ++k) byte |= ((node->selectors[slot][k] - k) & 3u) << (2 * k);
  return static_cast<uint8_t>(byte);
}

// Replaces the operand's selectors by their composition with the source's own. Selectors 1,1,0,3
// over a source with 2,0,1,3 become 0,0,2,3. The result is stored in the node, so SwizzleByte must
// be called after this.
void FoldSourceSwizzle(IrInstruction* node, uint32_t operand) {
  const IrInstruction* source = node->producers[operand];
  if (!Check(TablesOf(node), source != nullptr, "source != NULL", kAluFile, 2151)) return;
  if (!source->CanFoldSwizzle() || source->registerTypes[0] != kSelectorMoveType) return;
  std::array<uint8_t, 4>& s = node->selectors[operand];
  const std::array<uint8_t, 4>& t = source->ownSelectors;
  std::array<uint8_t, 4> folded{};
  // Selectors of 4 and up do not index the source's four components and pass through unchanged.
  for (uint32_t k = 0; k < 4; ++k) folded[k] = s[k] < 4 ? t[s[k]] : s[k];
  s = folded;
}

// Here i is the operand in the node and position the slot in the instruction, 1 to 3 for A to C.
// The swizzle field is left to the caller, who must write it afterwards because the last step may
// change the selectors.
void EncodeAluSource(IrInstruction* node, uint8_t* out, uint32_t i, uint32_t position) {
  const Tables& tables = TablesOf(node);
  const IrInstruction* source = node->producers[i];
  if (!Check(tables, source != nullptr, "source != NULL", kAluFile, 2188)) return;
  const int32_t r = GetRegisterNumber(source);
  Check(tables, r >= 0, "register >= 0", kAluFile, 2190);
  const uint32_t sourceType = source->registerTypes[0];
  const uint8_t fileClass = RegisterTypeOf(node->compiler, sourceType).fileClass;
  // File classes 1 to 4 are treated as constants, everything else as temporaries.
  const bool temporary = fileClass < 1 || fileClass > 4;
  const uint32_t kind = GetSlotAddressing(node, i);
  uint32_t f = node->fixedRegisters[i];
  if (temporary && kind == 1) f += RelativeBase(node);
  // Without addressing the register allocated to the source is used, otherwise the operand's fixed
  // register.
  const uint32_t reg = kind != 0 ? f : static_cast<uint32_t>(r);

  const bool scalar = IsScalar(node);
  // A scalar node reads through slot C whatever position was passed.
  const uint32_t at = scalar ? 3 : (position == 1 ? 1 : position == 2 ? 2 : 3);
  const A registerField = at == 1   ? A::kSourceARegister
                          : at == 2 ? A::kSourceBRegister
                                    : A::kSourceCRegister;
  // In the temporary and negate masks A is bit 4, B is 2 and C is 1.
  const uint32_t unitBit = at == 1 ? 4 : at == 2 ? 2 : 1;
  Set(out, registerField, reg);
  const uint32_t temporaries = Get(out, A::kTemporaryMask);
  // Must be settled before the constants are counted below, since the count is taken from this
  // mask.
  Set(out, A::kTemporaryMask, temporary ? temporaries | unitBit : temporaries & ~unitBit);
  if (node->negate[i] != 0) Set(out, A::kNegateMask, Get(out, A::kNegateMask) | unitBit);

  if (temporary) {
    Check(tables, kind != 2, "kind != 2", kAluFile, 2228);
    // A temporary carries its modifiers in its own register byte: register 5, relative and
    // absolute, is 0xC5. The number must stay below 64 to keep clear of those bits.
    uint32_t byte = Get(out, registerField);
    if (kind == 1) byte |= 0x40;
    if (node->absolute[i] != 0) byte |= 0x80;
    Set(out, registerField, byte);
  } else {
    const uint32_t mask = Get(out, A::kTemporaryMask);
    // Counts the cleared mask bits, this operand's included, so c tells whether it is the first,
    // second or third constant. Slots not yet encoded must have their bits set, or they would
    // count too: from 7, a constant in A leaves 3 and c is 1.
    const uint32_t c = 3 - ((mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1));
    Check(tables, c != 0, "constant count != 0", kAluFile, 2267);
    if (node->absolute[i] != 0) {
      // One flag serves all constants: the first sets it, and a later absolute one must find it
      // set.
      if (c == 1) {
        Set(out, A::kConstantAbsolute, 1);
      } else if (c > 1) {
        Check(tables, Get(out, A::kConstantAbsolute) != 0, "constants share absolute", kAluFile,
              2273);
      }
    }
    // Read before this operand changes them, so they describe the constants encoded earlier.
    const bool b29 = Bit(out, 1, 29), b30 = Bit(out, 1, 30), b31 = Bit(out, 1, 31);
    const bool mode2Only = b29 && !b30 && !b31;
    // Later constants must fit the earlier ones: bit 29 alone marks selector-move constants, which
    // cannot be mixed with other types.
    if (c > 1) {
      if (sourceType == kSelectorMoveType) {
        Check(tables, mode2Only, "selector move constants in mode 2", kAluFile, 2281);
      } else {
        Check(tables, !mode2Only, "not mode 2 alone", kAluFile, 2285);
      }
    }
    // Bit 31 marks the first constant as addressed and bit 30 the second, while bit 29 is shared
    // and tells kind 2 from kind 1. A first constant of kind 1 sets 31 alone; a second of kind 2
    // would need 29 as well, so that pair is reported.
    if (kind == 2) {
      if (c == 1) {
        SetBit(out, 1, 29, true);
        SetBit(out, 1, 31, true);
      } else if (c == 2) {
        Check(tables, !(!b29 && b31), "second constant addressing", kAluFile, 2292);
        SetBit(out, 1, 29, true);
        SetBit(out, 1, 30, true);
      } else if (c == 3) {
        Check(tables, b29 && b30, "third constant addressing", kAluFile, 2296);
      }
    } else if (kind == 1) {
      if (c == 1) {
        SetBit(out, 1, 31, true);
        SetBit(out, 1, 29, false);
      } else if (c == 2) {
        Check(tables, !(b29 && b31), "second constant addressing", kAluFile, 2303);
        SetBit(out, 1, 30, true);
        SetBit(out, 1, 29, false);
      } else if (c == 3) {
        Check(tables, !(b29 && !b30), "third constant addressing", kAluFile, 2307);
      }
    } else if (sourceType == kSelectorMoveType) {
      if (c == 1) Set(out, A::kConstantAddressing, 1);
    } else if (c == 1) {
      Set(out, A::kConstantAddressing, 0);
    } else if (c == 2) {
      // Clears only the second constant's bit, keeping what the first one set.
      SetBit(out, 1, 30, false);
    } else if (c == 3) {
      // The third constant has no bit of its own, so an unaddressed one needs bit 30 to be clear.
      Check(tables, !b30, "third constant not indexed", kAluFile, 2325);
    }
  }
  FoldSourceSwizzle(node, i);
}

void EncodeAluDestination(IrInstruction* node, uint8_t* out) {
  const Tables& tables = TablesOf(node);
  const bool scalar = IsScalar(node);
  Set(out, scalar ? A::kScalarClamp : A::kVectorClamp, node->saturate != 0 ? 1 : 0);
  const A unitMask = scalar ? A::kScalarWriteMask : A::kVectorWriteMask;
  // For an export the selectors have other meanings than for a register write. 0 writes through
  // this node's unit, 3 sets the component in both masks, and 1 and 2 set neither but need
  // opposite values of one shared bit, so they cannot appear together. For a vector node, 0,0,3,1
  // gives vector mask 7 and scalar mask 4.
  if ((node->flags & kInstructionInCopyArray) != 0) {
    Set(out, A::kExport, 1);
    bool sawZero = false, sawUnwritten = false;
    for (uint32_t k = 0; k < 4; ++k) {
      const uint8_t s = node->selectors[0][k];
      switch (s) {
        case 0:
          Set(out, unitMask, Get(out, unitMask) | (1u << k));
          break;
        case 1:
          Check(tables, !sawZero, "export selectors mix 1 and 2", kAluFile, 2356);
          Set(out, A::kScalarDestinationRelative, 0);
          sawUnwritten = true;
          break;
        case 2:
          Check(tables, !sawUnwritten, "export selectors mix 1 and 2", kAluFile, 2361);
          Set(out, A::kScalarDestinationRelative, 1);
          sawZero = true;
          break;
        case 3:
          Set(out, A::kVectorWriteMask, Get(out, A::kVectorWriteMask) | (1u << k));
          Set(out, A::kScalarWriteMask, Get(out, A::kScalarWriteMask) | (1u << k));
          break;
        default:
          ReportCheck(tables, "export selector <= 3", kAluFile, 2370);
          break;
      }
    }
  } else {
    uint32_t mask = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      // For a register write an even selector means written: 0,0,1,0 gives mask 11.
      if ((node->selectors[0][k] & 1) == 0) mask |= 1u << k;
    }
    Set(out, unitMask, mask);
  }

  const uint32_t c = GetDestinationClass(node->registerTypes[0], node->compiler);
  const auto r = static_cast<uint32_t>(GetRegisterNumber(node));
  const uint32_t rr = node->compiler->context.pixelRelativeBase + node->fixedRegisters[0];
  // Shared by two cases of the switch; the line number serves only the report. Only plain and
  // relative addressing are possible for a destination.
  const auto vector = [&](int line) {
    const uint32_t kind = GetSlotAddressing(node, 0);
    if (kind == 0) {
      Set(out, A::kVectorDestination, r);
    } else if (kind == 1) {
      Set(out, A::kVectorDestination, rr);
      Set(out, A::kVectorDestinationRelative, 1);
    } else {
      ReportCheck(tables, "destination addressing", kAluFile, line);
    }
  };
  // Only kNoRegisterType can use the scalar destination field. The other classes write the vector
  // field even for a scalar node, and those with a case of their own put a fixed number there and
  // ignore the node's register.
  switch (c) {
    case kNoRegisterType:
      if (scalar) {
        const uint32_t kind = GetSlotAddressing(node, 0);
        if (kind == 0) {
          Set(out, A::kScalarDestination, r);
        } else if (kind == 1) {
          Set(out, A::kScalarDestination, rr);
          Set(out, A::kScalarDestinationRelative, 1);
        } else {
          ReportCheck(tables, "destination addressing", kAluFile, 2439);
        }
      } else {
        vector(2451);
      }
      break;
    case 5:
      Set(out, A::kVectorDestination, 62);
      break;
    case 6:
      Set(out, A::kVectorDestination, 63);
      break;
    case 7:
      Set(out, A::kVectorDestination, 61);
      break;
    case 43:
      Set(out, A::kVectorDestination, 32);
      break;
    case 44:
      Set(out, A::kVectorDestination, 33);
      break;
    default:
      vector(2426);
      break;
  }
}

void EncodeAluInstruction(IrInstruction* node, InstructionStream& stream, uint8_t* out) {
  const Tables& tables = TablesOf(node);
  stream.Record(out, node);
  if (IsScalar(node)) {
    if (node->GetSourceCount() > 1) {
      // Only operand 1 is encoded as a source, so a second operand has to come from the same
      // producer and may differ only in its component.
      Check(tables, node->producers[1] == node->producers[2], "scalar sources are one", kAluFile,
            2470);
    }
    if (node->GetSourceCount() > 0) {
      EncodeAluSource(node, out, 1, 3);
      Check(tables, AllEqual(node->selectors[1]), "source 1 replicated", kAluFile, 2475);
      const uint32_t a = node->selectors[1][0];
      // The first component goes into bits 6 and 7 relative to position 3, the second into bits 0
      // and 1 relative to position 0. Components 0 and 1 give 0x40 and 0x01, together 0x41.
      uint32_t byte = ((a - 3) & 3u) << 6;
      if (node->GetSourceCount() < 2) {
        if (node->opcode == synthetic_opcode::kScalarReplicate ||
            node->opcode == synthetic_opcode::kScalarReplicate2) {
          // These two opcodes have one operand but need its component in the low bits as well.
          byte |= a & 3u;
        }
      } else {
        byte |= node->selectors[2][0] & 3u;
        Check(tables, AllEqual(node->selectors[2]), "source 2 replicated", kAluFile, 2480);
      }
      Set(out, A::kSourceCSwizzle, byte);
    }
    Set(out, A::kScalarOpcode, HardwareOpcode(node, node->opcode) & 0x3F);
  } else {
    constexpr A kSwizzles[] = {A::kSourceASwizzle, A::kSourceBSwizzle, A::kSourceCSwizzle};
    for (uint32_t k = 1; k <= 3; ++k) {
      // Operands fill the slots in order, so the first missing one ends the loop.
      if (node->GetSourceCount() < static_cast<int32_t>(k)) break;
      EncodeAluSource(node, out, k, k);
      Set(out, kSwizzles[k - 1], SwizzleByte(node, k));
    }
    Set(out, A::kVectorOpcode, HardwareOpcode(node, node->opcode) & 0x1F);
  }
  EncodeAluDestination(node, out);
  EncodePredicate(node, out, 2519);
}

// The opcode is a move whatever the node's own opcode says; the node supplies only operand,
// destination and predicate.
void EncodeExportMove(IrInstruction* node, InstructionStream& stream, uint8_t* out) {
  const Tables& tables = TablesOf(node);
  stream.Record(out, node);
  if (IsScalar(node)) {
    Set(out, A::kScalarOpcode, HardwareOpcode(node, synthetic_opcode::kScalarMove) & 0x3F);
    if (node->GetSourceCount() > 0) {
      EncodeAluSource(node, out, 1, 3);
      Check(tables, AllEqual(node->selectors[1]), "source 1 replicated", kAluFile, 2621);
      const uint32_t a = node->selectors[1][0];
      // Adding 1 equals subtracting 3 modulo 4, the same packing as in EncodeAluInstruction with
      // one component in both places: 2 gives 0xC2.
      Set(out, A::kSourceCSwizzle, (((a + 1) & 3u) << 6) | (a & 3u));
    }
  } else {
    Set(out, A::kVectorOpcode, HardwareOpcode(node, synthetic_opcode::kVectorMove) & 0x1F);
    if (node->GetSourceCount() > 0) {
      EncodeAluSource(node, out, 1, 1);
      // The same operand fills slots A and B, with equal swizzles below. A constant is therefore
      // counted twice, so the second call takes the c == 2 path if no other constant is present.
      EncodeAluSource(node, out, 1, 2);
      Set(out, A::kSourceASwizzle, SwizzleByte(node, 1));
      Set(out, A::kSourceBSwizzle, SwizzleByte(node, 1));
    }
  }
  EncodeAluDestination(node, out);
  EncodePredicate(node, out, 2648);
  // Set for every export move, while EncodeAluDestination sets it only for nodes in the copy
  // array.
  Set(out, A::kExport, 1);
}

void EncodeMove(IrInstruction* node, InstructionStream& stream, uint8_t* out,
                ShaderCompiler* compiler) {
  const Tables& tables = compiler->tables;
  stream.Record(out, node);
  if (IsScalar(node)) {
    // Position 1 has no effect here, since a scalar source goes to slot C; hence the C swizzle
    // below.
    EncodeAluSource(node, out, 1, 1);
    Set(out, A::kScalarOpcode, HardwareOpcode(node, synthetic_opcode::kScalarMove) & 0x3F);
    Check(tables, AllEqual(node->selectors[1]), "source 1 replicated", kAluFile, 2755);
    Set(out, A::kSourceCSwizzle, SwizzleByte(node, 1));
  } else {
    EncodeAluSource(node, out, 1, 1);
    EncodeAluSource(node, out, 1, 2);
    Set(out, A::kVectorOpcode, HardwareOpcode(node, synthetic_opcode::kVectorMove) & 0x1F);
    // The swizzles are written only when the producer has a register.
    if (node->producers[1] != nullptr && GetRegisterNumber(node->producers[1]) >= 0) {
      Set(out, A::kSourceASwizzle, SwizzleByte(node, 1));
      Set(out, A::kSourceBSwizzle, SwizzleByte(node, 1));
    }
  }
  EncodeAluDestination(node, out);
  const uint32_t p = Get(out, A::kPredicate);
  // Unlike EncodePredicate, which masks the code to two bits, this accepts only 0, 2 and 3; other
  // codes are reported and the field is left as it was.
  switch (node->predicate) {
    case 0:
      Check(tables, p == 0, "not predicated", kAluFile, 2772);
      Set(out, A::kPredicate, 0);
      break;
    case 2:
      Check(tables, p == 0 || p == 2, "predicate false", kAluFile, 2776);
      Set(out, A::kPredicate, 2);
      break;
    case 3:
      Check(tables, p == 0 || p == 3, "predicate true", kAluFile, 2780);
      Set(out, A::kPredicate, 3);
      break;
    default:
      ReportCheck(tables, "predicate code 0, 2 or 3", kAluFile, 2784);
      break;
  }
}

void EncodeAluCopyDestination(IrInstruction* node, InstructionStream& stream, uint8_t* out) {
  // The destination has to be in the node first, because EncodeAluInstruction reads its type,
  // register and selectors from there.
  TakeDestination(node, node->linked, false);
  EncodeAluInstruction(node, stream, out);
}

void EncodeAluMappedDestination(IrInstruction* node, InstructionStream& stream, uint8_t* out,
                                ShaderCompiler*) {
  TakeDestination(node, node->mappedLinked, true);
  EncodeAluInstruction(node, stream, out);
}

}  // namespace game::auxlib
