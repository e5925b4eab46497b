/*
 * Writes a texture fetch node into its instruction, one named bit field at a time. The values come
 * from four places: the compiler's tables, the fetch state queried for the node's constant, the
 * register numbers of the node and its producer, and the node's sampler state. Values the encoding
 * has no form for are reported through the check functions.
 */
#include "game/auxlib/compiler.h"
#include "game/auxlib/encoders.h"
#include "game/auxlib/instruction.h"
#include "game/auxlib/queries.h"
#include "game/auxlib/tables.h"

namespace game::auxlib {
namespace {

constexpr const char* kFetchFile = "fetch_encoder.cpp";
using F = FetchField;

// The enumerator's value is the index into kFetchFields, so the two must keep the same order.
void Set(uint8_t* out, F field, uint32_t value) {
  WriteField(out, kFetchFields[static_cast<size_t>(field)], value);
}

bool AllComponentsOpcode(uint32_t opcode) { return opcode >= 113 && opcode <= 116; }

}  // namespace

// Selector 0 keeps the component in place and 4 to 7 name one directly: for component 2, selector
// 0 gives 2 and selector 5 gives 1.
uint32_t MapDestinationSelector(const Tables& tables, uint32_t component, uint32_t selector) {
  switch (selector) {
    case 0:
      return component;
    case 1:
      return 7;
    case 2:
      return 4;
    case 3:
      return 5;
    case 4:
    case 5:
    case 6:
    case 7:
      return selector - 4;
    default:
      ReportCheck(tables, "selector < 8", kFetchFile, 2894);
      return 0;
  }
}

void EncodeTextureFetch(IrInstruction* node, InstructionStream& stream, uint8_t* out,
                        ShaderCompiler* compiler) {
  const Tables& tables = compiler->tables;
  stream.Record(out, node);
  // Zeroed first, so a word the query leaves alone reads as 0 below.
  FetchState fetch{};
  StateQuery31(tables, &compiler->stateBlock, node->fetchConstantId, &fetch, &InfoLog::Print,
               &compiler->log);

  // Must precede the next line, which indexes the opcode table with this value.
  RequireInTable(compiler, node->opcode < kOpcodeCount, "opcode < kOpcodeCount", kFetchFile, 0);
  Set(out, F::kOpcode, tables.hardwareOpcodes.opcodes[node->opcode] & 0x1F);
  const IrInstruction* source = node->producers[1];
  Set(out, F::kSourceRegister,
      source != nullptr ? static_cast<uint32_t>(GetRegisterNumber(source)) & 0x3F : 0);
  Set(out, F::kSourceRelative, node->sourceRelative & 1);
  Set(out, F::kDestinationRegister, static_cast<uint32_t>(GetRegisterNumber(node)) & 0x3F);
  Set(out, F::kDestinationRelative, node->destinationRelative & 1);
  Set(out, F::kFetchStateFlag, fetch[0] & 1);
  Set(out, F::kFetchConstant, node->fetchConstantIndex & 0x1F);
  const uint32_t mode = node->coordinateMode;
  // Modes 0 and 1 settle the bit themselves; other modes take it from the queried fetch state.
  Set(out, F::kUnnormalised, mode == 0 ? 0 : mode == 1 ? 1 : fetch[1] & 1);
  Set(out, F::kSourceX, node->selectors[1][0] & 3u);
  Set(out, F::kSourceY, node->selectors[1][1] & 3u);
  Set(out, F::kSourceZ, node->selectors[1][2] & 3u);

  // Four 3-bit codes of 7, which the opcodes from 113 to 116 keep whatever their selectors say.
  uint32_t codes = 0xFFF;
  if (!AllComponentsOpcode(node->opcode)) {
    codes = 0;
    for (uint32_t k = 0; k < 4; ++k) {
      // Component k fills bits 3k to 3k + 2. Four selectors of 0 give the codes 0, 1, 2, 3, packed
      // as 0x688.
      codes |= (MapDestinationSelector(tables, k, node->selectors[0][k]) & 7u) << (3 * k);
    }
  }
  Set(out, F::kDestinationCodes, codes);
  const SamplerState defaults{};
  const auto& s = (node->samplerState != nullptr ? *node->samplerState : defaults).fields;
  Set(out, F::kMagFilter, s[0]);
  Set(out, F::kMinFilter, s[1]);
  Set(out, F::kMipFilter, s[2]);
  Set(out, F::kAnisotropicFilter, s[3]);
  Set(out, F::kArbitraryFilter, s[4]);
  Set(out, F::kVolumeMagFilter, s[5]);
  Set(out, F::kVolumeMinFilter, s[6]);
  Set(out, F::kComputedLod, s[7]);
  Set(out, F::kRegisterLod, s[8]);
  Set(out, F::kRegisterGradients, s[10]);
  Set(out, F::kSampleLocation, s[9]);
  Set(out, F::kCleared, 0);

  // The offsets are compared as written: the unsigned field as a float against the constants,
  // so a whole-number field can only meet a whole-number constant.
  constexpr F kOffsets[] = {F::kOffsetX, F::kOffsetY, F::kOffsetZ};
  constexpr int kOffsetLines[] = {3057, 3059, 3061};
  for (uint32_t axis = 0; axis < 3; ++axis) {
    const auto value = static_cast<float>(s[12 + axis]);
    const bool zero = value == 0.0f;
    const bool k1 = value == tables.fetchOffsetK1;
    const bool k2 = value == tables.fetchOffsetK2;
    // An offset that matches none of the three is reported and its field is left unwritten.
    if (!Check(tables, zero || k1 || k2, "offset is 0, K1 or K2", kFetchFile, kOffsetLines[axis])) {
      continue;
    }
    Set(out, kOffsets[axis], zero ? 0 : k1 ? 1 : 0x11);
  }

  // Codes 2 and 3 both predicate the fetch and differ only in the condition bit; an unknown code
  // is reported and writes neither field.
  switch (node->predicate) {
    case 0:
      Set(out, F::kPredicated, 0);
      Set(out, F::kPredicateCondition, 0);
      break;
    case 2:
      Set(out, F::kPredicated, 1);
      Set(out, F::kPredicateCondition, 0);
      break;
    case 3:
      Set(out, F::kPredicated, 1);
      Set(out, F::kPredicateCondition, 1);
      break;
    default:
      ReportCheck(tables, "predicate code 0, 2 or 3", kFetchFile, 3099);
      break;
  }
}

}  // namespace game::auxlib
