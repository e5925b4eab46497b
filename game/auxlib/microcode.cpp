/*
 * Reads and writes bit fields in big-endian instruction words by read-modify-write, so encoders
 * can fill an instruction in any field order, and notes which nodes went into each instruction.
 */
#include "game/auxlib/microcode.h"

#include "runtime/memory/endian.h"

namespace game::auxlib {
namespace {
// Shifting a 32-bit value by 32 is undefined, so full width is handled apart.
constexpr uint32_t Mask(uint32_t width) { return width >= 32 ? ~0u : (1u << width) - 1; }
}  // namespace

uint32_t ReadWord(const uint8_t* instruction, uint32_t word) {
  return loom::memory::LoadBE<uint32_t>(instruction + 4 * word);
}

void WriteWord(uint8_t* instruction, uint32_t word, uint32_t value) {
  loom::memory::StoreBE(instruction + 4 * word, value);
}

uint32_t ReadField(const uint8_t* instruction, const MicrocodeField& field) {
  return (ReadWord(instruction, field.word) >> field.firstBit) & Mask(field.width);
}

void WriteField(uint8_t* instruction, const MicrocodeField& field, uint32_t value) {
  // Bits beyond the width are dropped: 9 written to the negate mask (bit 24, width 3) stores 1.
  const uint32_t mask = Mask(field.width) << field.firstBit;
  const uint32_t word = ReadWord(instruction, field.word);
  WriteWord(instruction, field.word, (word & ~mask) | ((value << field.firstBit) & mask));
}

InstructionStream::InstructionStream(size_t count)
    : words(count * kInstructionBytes, 0), issue(count) {
  for (size_t n = 0; n < count; ++n) WriteWord(Instruction(n), 2, 0xE0000000u);
}

void InstructionStream::Record(const uint8_t* out, IrInstruction* node) {
  // Output outside the stream goes unrecorded.
  if (out < words.data()) return;
  const auto n = static_cast<size_t>(out - words.data()) / kInstructionBytes;
  if (n >= issue.size()) return;
  // A third node replaces the second; the first stays.
  std::array<IrInstruction*, 2>& entry = issue[n];
  (entry[0] != nullptr ? entry[1] : entry[0]) = node;
}

}  // namespace game::auxlib
