/*
 * Reads and writes shader containers: big-endian words forming a header part, then a microcode
 * part. The parser follows offsets from the fixed 36-byte header to the program descriptor, the
 * host program record and the optional literal block, checking each range before reading it. The
 * builder appends the blocks in order, noting where each begins, and fills in the header once the
 * sizes are known.
 */
#include "runtime/gpu/shader_container.h"

#include <cstring>

#include "runtime/memory/endian.h"

namespace loom::gpu {
namespace {

bool ContainerFail(std::string* error, const char* why) {
  if (error != nullptr) {
    *error = why;
  }
  return false;
}

void PushWord(std::vector<uint8_t>& out, uint32_t value) {
  const size_t at = out.size();
  out.resize(at + 4);
  // The address is taken after the resize, which may move the buffer.
  memory::WriteBE32(out.data() + at, value);
}

void PushText(std::vector<uint8_t>& out, const char* text) {
  // The extra byte copies the terminating zero.
  out.insert(out.end(), text, text + std::strlen(text) + 1);
}

void PadTo4(std::vector<uint8_t>& out, uint8_t fill) {
  while (out.size() % 4 != 0) {
    out.push_back(fill);
  }
}

}  // namespace

std::optional<ShaderContainer> ParseShaderContainer(std::span<const uint8_t> bytes,
                                                    std::string* error) {
  if (bytes.size() < 36) {
    ContainerFail(error, "container shorter than its header");
    return std::nullopt;
  }
  const uint8_t* base = bytes.data();
  const uint32_t magic = memory::ReadBE32(base);
  // The mask ignores bits 0 and 5, so four magic values pass; bit 0 then picks the stage.
  if ((magic & ~0x21u) != kContainerMagicPixel) {
    ContainerFail(error, "bad container magic");
    return std::nullopt;
  }
  ShaderContainer out;
  out.stage = (magic & 1u) != 0 ? ShaderStage::kVertex : ShaderStage::kPixel;
  out.headerSize = memory::ReadBE32(base + 4);
  out.microcodeSize = memory::ReadBE32(base + 8);
  // Summed in 64 bits: two large 32-bit lengths could otherwise wrap to a small total and pass the
  // check. The later offset checks widen for the same reason.
  const uint64_t total = uint64_t{out.headerSize} + out.microcodeSize;
  if (out.headerSize < 36 || total > bytes.size()) {
    ContainerFail(error, "header and microcode lengths exceed the container");
    return std::nullopt;
  }
  const uint32_t literalOffset = memory::ReadBE32(base + 0x14);
  const uint32_t descriptorOffset = memory::ReadBE32(base + 0x18);
  if (uint64_t{descriptorOffset} + 8 > out.headerSize) {
    ContainerFail(error, "program descriptor outside the header part");
    return std::nullopt;
  }
  const uint32_t programOffset = memory::ReadBE32(base + descriptorOffset);
  const uint32_t programLength = memory::ReadBE32(base + descriptorOffset + 4);
  // Eight bytes cover the two words read from the record, its tag and the program id. The offset
  // counts from the start of the microcode part.
  if (programLength < 8 || uint64_t{programOffset} + programLength > out.microcodeSize) {
    ContainerFail(error, "program outside the microcode part");
    return std::nullopt;
  }
  const uint8_t* microcode = base + out.headerSize;
  if (memory::ReadBE32(microcode + programOffset) != kHostProgramTag) {
    ContainerFail(error, "microcode names no host program");
    return std::nullopt;
  }
  out.hostProgram = memory::ReadBE32(microcode + programOffset + 4);

  // Offset zero means no literal block, and hasLiterals stays false.
  if (literalOffset != 0) {
    // Block: four words, the list length, then the float-literal list ended by a zero word.
    if (uint64_t{literalOffset} + 20 > out.headerSize) {
      ContainerFail(error, "literal block outside the header part");
      return std::nullopt;
    }
    const uint32_t listLength = memory::ReadBE32(base + literalOffset + 16);
    const uint64_t listEnd = uint64_t{literalOffset} + 20 + listLength;
    if (listEnd > out.headerSize) {
      ContainerFail(error, "literal lists outside the header part");
      return std::nullopt;
    }
    // Pixel constants are numbered from 256 in the literal list, so pixel register 252 appears as
    // 508, while vertex register 252 stays 252.
    const uint32_t registerBase = out.stage == ShaderStage::kPixel ? 256 : 0;
    // Each entry is 8 bytes: first register and float count as 16-bit halves, then the offset of
    // the values in the microcode. The list ends at a zero word or at listEnd.
    for (uint64_t at = uint64_t{literalOffset} + 20; at + 4 <= listEnd; at += 8) {
      if (memory::ReadBE32(base + at) == 0) {
        break;
      }
      if (at + 8 > listEnd) {
        ContainerFail(error, "truncated float-literal entry");
        return std::nullopt;
      }
      const uint32_t first = memory::ReadBE16(base + at);
      const uint32_t count = memory::ReadBE16(base + at + 2);
      const uint32_t valuesAt = memory::ReadBE32(base + at + 4);
      // The lower bound is tested first so that the unsigned subtraction after it can't wrap. For
      // a pixel entry with first 509, the slot is (509 - 256 - 252) * 4 = 4, so a count of 12 just
      // fits the 16 floats and 13 is refused.
      if (first < registerBase + kFirstLiteralRegister || count > 16 ||
          (first - registerBase - kFirstLiteralRegister) * 4 + count > 16 ||
          uint64_t{valuesAt} + count * 4u > out.microcodeSize) {
        ContainerFail(error, "float literals outside registers 252-255 or the microcode");
        return std::nullopt;
      }
      const uint32_t slot = (first - registerBase - kFirstLiteralRegister) * 4;
      for (uint32_t i = 0; i < count; ++i) {
        out.literals[slot + i] = memory::ReadBEFloat(microcode + valuesAt + i * 4);
      }
      out.hasLiterals = true;
    }
  }
  return out;
}

// Literals, when not null, must point to 16 floats. Without them a vertex container is 140 bytes:
// 36 of header, 52 of constant table with its length word, 40 of descriptor and 12 of program
// record.
std::vector<uint8_t> BuildHostShaderContainer(ShaderStage stage, uint32_t hostProgram,
                                              const float* literals) {
  const bool vertex = stage == ShaderStage::kVertex;
  std::vector<uint8_t> out(36, 0);
  // Constant-table block: its length, then a table with no constants.
  std::vector<uint8_t> table;
  PushWord(table, 28);
  PushWord(table, 0);  // creator offset, patched below
  PushWord(table, vertex ? 0xFFFE0300u : 0xFFFF0300u);
  PushWord(table, 0);
  PushWord(table, 0);
  PushWord(table, 0);
  PushWord(table, 28);  // target string right after the header
  PushText(table, vertex ? "vs_3_0" : "ps_3_0");
  // The creator string goes in next, so the current size is its offset: 28 + 7 = 35. With its 11
  // bytes the table reaches 46 and is padded to 48.
  memory::WriteBE32(table.data() + 4, static_cast<uint32_t>(table.size()));
  PushText(table, "2.0.5426.0");
  PadTo4(table, 0xAB);
  PushWord(out, static_cast<uint32_t>(table.size()));
  out.insert(out.end(), table.begin(), table.end());

  uint32_t literalOffset = 0;
  if (literals != nullptr) {
    literalOffset = static_cast<uint32_t>(out.size());
    PushWord(out, 0);
    PushWord(out, 1);
    PushWord(out, 0);
    PushWord(out, 0);
    // List length in bytes: 8 for the one entry, then 4 for each of the three zero words that end
    // the lists.
    PushWord(out, 20);
    // One entry covers all 16 floats from register 252, or 508 for the pixel stage, matching the
    // base the parser subtracts.
    PushWord(out, ((vertex ? 252u : 508u) << 16) | 16u);
    PushWord(out, 0);  // values at the start of the microcode part
    PushWord(out, 0);  // end of the float list
    PushWord(out, 0);  // integer list
    PushWord(out, 0);  // boolean list
  }
  // The 16 literal floats take the first 64 bytes of the microcode, pushing the program record
  // behind them.
  const uint32_t programAt = literals != nullptr ? 64 : 0;
  const uint32_t descriptorOffset = static_cast<uint32_t>(out.size());
  PushWord(out, programAt);
  PushWord(out, 12);
  PushWord(out, vertex ? 0x00010000u : 0x10000000u);
  PushWord(out, vertex ? 0u : 4u);
  PushWord(out, 0);
  PushWord(out, 0);
  if (vertex) {
    PushWord(out, 1);
    PushWord(out, 0);
    PushWord(out, 0);
    PushWord(out, 0x00000290u);
  } else {
    PushWord(out, 0);
    PushWord(out, 1);
  }
  // The header part ends here; whatever is appended from now on counts as microcode.
  const uint32_t headerSize = static_cast<uint32_t>(out.size());
  if (literals != nullptr) {
    for (int i = 0; i < 16; ++i) {
      const size_t at = out.size();
      out.resize(at + 4);
      memory::WriteBEFloat(out.data() + at, literals[i]);
    }
  }
  PushWord(out, kHostProgramTag);
  PushWord(out, hostProgram);
  PushWord(out, 0);
  memory::WriteBE32(out.data(), vertex ? kContainerMagicVertex : kContainerMagicPixel);
  memory::WriteBE32(out.data() + 4, headerSize);
  memory::WriteBE32(out.data() + 8, static_cast<uint32_t>(out.size()) - headerSize);
  memory::WriteBE32(out.data() + 0x10, 0x24);
  // Stays zero without literals, which the parser takes as no block.
  memory::WriteBE32(out.data() + 0x14, literalOffset);
  memory::WriteBE32(out.data() + 0x18, descriptorOffset);
  return out;
}

}  // namespace loom::gpu
