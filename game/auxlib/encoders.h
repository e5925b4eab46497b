// game/auxlib/encoders.h: turning instruction nodes into the GPU's microcode. Each ALU encoder
// writes only the fields of its node's unit, so a vector node and a scalar node can share one
// instruction; the texture fetch has an instruction of its own. Which class uses which encoder
// is the library's class-to-encoder map.
#pragma once

#include <cstdint>

#include "game/auxlib/microcode.h"
#include "game/auxlib/module_records.h"

namespace game::auxlib {

struct IrInstruction;
class ShaderCompiler;
struct Tables;

enum class EncoderKind : uint8_t {
  kNone,
  kAlu,
  kAluCopyDestination,
  kAluMappedDestination,
  kMove,
  kExportMove,
  kTextureFetch,
};
EncoderKind EncoderOf(InstructionClass cls);

// The class's encoder; a class without one reports and writes nothing.
void EncodeInstruction(IrInstruction* node, InstructionStream& stream, uint8_t* out);

void EncodeAluInstruction(IrInstruction* node, InstructionStream& stream, uint8_t* out);
void EncodeExportMove(IrInstruction* node, InstructionStream& stream, uint8_t* out);
void EncodeMove(IrInstruction* node, InstructionStream& stream, uint8_t* out,
                ShaderCompiler* compiler);
void EncodeAluCopyDestination(IrInstruction* node, InstructionStream& stream, uint8_t* out);
void EncodeAluMappedDestination(IrInstruction* node, InstructionStream& stream, uint8_t* out,
                                ShaderCompiler* compiler);
void EncodeAluSource(IrInstruction* node, uint8_t* out, uint32_t operand, uint32_t position);
void EncodeAluDestination(IrInstruction* node, uint8_t* out);
void FoldSourceSwizzle(IrInstruction* node, uint32_t operand);
uint8_t SwizzleByte(const IrInstruction* node, uint32_t slot);

void EncodeTextureFetch(IrInstruction* node, InstructionStream& stream, uint8_t* out,
                        ShaderCompiler* compiler);
uint32_t MapDestinationSelector(const Tables& tables, uint32_t component, uint32_t selector);

}  // namespace game::auxlib
