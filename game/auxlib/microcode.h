// game/auxlib/microcode.h: the console GPU's 96-bit shader instructions as the encoders write
// them: three big-endian words, bit 0 the least significant bit of a word. The word layouts are
// written once, as field tables that the encoders and `ReadField` share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace game::auxlib {

struct IrInstruction;

struct MicrocodeField {
  uint8_t word;
  uint8_t firstBit;
  uint8_t width;
  const char* name;
};

// An ALU instruction: one vector-unit and one scalar-unit operation side by side.
enum class AluField : uint8_t {
  kVectorDestination,
  kVectorDestinationRelative,
  kConstantAbsolute,
  kScalarDestination,
  kScalarDestinationRelative,  // for an export: components not written receive 0
  kExport,
  kVectorWriteMask,
  kScalarWriteMask,
  kVectorClamp,
  kScalarClamp,
  kScalarOpcode,
  kSourceCSwizzle,
  kSourceBSwizzle,
  kSourceASwizzle,
  kNegateMask,          // A 4, B 2, C 1
  kPredicate,           // bit 0 the condition, bit 1 predicated
  kConstantAddressing,  // bit 0 mode 2, bit 1 second constant indexed, bit 2 first indexed
  kSourceCRegister,
  kSourceBRegister,
  kSourceARegister,
  kVectorOpcode,
  kTemporaryMask,  // A 4, B 2, C 1: the source is a temporary register
};
inline constexpr MicrocodeField kAluFields[] = {
    {0, 0, 6, "vector destination"},
    {0, 6, 1, "vector destination relative"},
    {0, 7, 1, "constant absolute"},
    {0, 8, 6, "scalar destination"},
    {0, 14, 1, "scalar destination relative"},
    {0, 15, 1, "export"},
    {0, 16, 4, "vector write mask"},
    {0, 20, 4, "scalar write mask"},
    {0, 24, 1, "vector clamp"},
    {0, 25, 1, "scalar clamp"},
    {0, 26, 6, "scalar opcode"},
    {1, 0, 8, "source C swizzle"},
    {1, 8, 8, "source B swizzle"},
    {1, 16, 8, "source A swizzle"},
    {1, 24, 3, "negate mask"},
    {1, 27, 2, "predicate"},
    {1, 29, 3, "constant addressing"},
    {2, 0, 8, "source C register"},
    {2, 8, 8, "source B register"},
    {2, 16, 8, "source A register"},
    {2, 24, 5, "vector opcode"},
    {2, 29, 3, "temporary mask"},
};

enum class FetchField : uint8_t {
  kOpcode,
  kSourceRegister,
  kSourceRelative,
  kDestinationRegister,
  kDestinationRelative,
  kFetchStateFlag,
  kFetchConstant,
  kUnnormalised,
  kSourceX,
  kSourceY,
  kSourceZ,
  kDestinationCodes,
  kMagFilter,
  kMinFilter,
  kMipFilter,
  kAnisotropicFilter,
  kArbitraryFilter,
  kVolumeMagFilter,
  kVolumeMinFilter,
  kComputedLod,
  kRegisterLod,
  kPredicated,
  kRegisterGradients,
  kSampleLocation,
  kCleared,
  kOffsetX,
  kOffsetY,
  kOffsetZ,
  kPredicateCondition,
};
inline constexpr MicrocodeField kFetchFields[] = {
    {0, 0, 5, "fetch opcode"},
    {0, 5, 6, "source register"},
    {0, 11, 1, "source relative"},
    {0, 12, 6, "destination register"},
    {0, 18, 1, "destination relative"},
    {0, 19, 1, "fetch-state flag"},
    {0, 20, 5, "fetch constant"},
    {0, 25, 1, "unnormalised coordinates"},
    {0, 26, 2, "source x"},
    {0, 28, 2, "source y"},
    {0, 30, 2, "source z"},
    {1, 0, 12, "destination codes"},
    {1, 12, 2, "magnification filter"},
    {1, 14, 2, "minification filter"},
    {1, 16, 2, "mip filter"},
    {1, 18, 3, "anisotropic filter"},
    {1, 21, 3, "arbitrary filter"},
    {1, 24, 2, "volume magnification filter"},
    {1, 26, 2, "volume minification filter"},
    {1, 28, 1, "computed level of detail"},
    {1, 29, 2, "register level of detail"},
    {1, 31, 1, "predicated"},
    {2, 0, 1, "register gradients"},
    {2, 1, 1, "sample location"},
    {2, 2, 14, "cleared"},
    {2, 16, 5, "x offset"},
    {2, 21, 5, "y offset"},
    {2, 26, 5, "z offset"},
    {2, 31, 1, "predicate condition"},
};

uint32_t ReadWord(const uint8_t* instruction, uint32_t word);
void WriteWord(uint8_t* instruction, uint32_t word, uint32_t value);
uint32_t ReadField(const uint8_t* instruction, const MicrocodeField& field);
void WriteField(uint8_t* instruction, const MicrocodeField& field, uint32_t value);
inline uint32_t ReadField(const uint8_t* instruction, AluField field) {
  return ReadField(instruction, kAluFields[static_cast<size_t>(field)]);
}
inline uint32_t ReadField(const uint8_t* instruction, FetchField field) {
  return ReadField(instruction, kFetchFields[static_cast<size_t>(field)]);
}

inline constexpr size_t kInstructionBytes = 12;

// N instructions and the issue table: the two nodes encoded into each. Every instruction starts
// as 0, 0, 0xE0000000: all three sources temporaries, so an ALU encoder's constant count counts
// only the constants it has encoded.
struct InstructionStream {
  explicit InstructionStream(size_t count);
  uint8_t* Instruction(size_t n) { return words.data() + n * kInstructionBytes; }
  size_t size() const { return issue.size(); }

  std::vector<uint8_t> words;
  std::vector<std::array<IrInstruction*, 2>> issue;

  // Records `node` as the first or second node of the instruction at `out`.
  void Record(const uint8_t* out, IrInstruction* node);
};

}  // namespace game::auxlib
