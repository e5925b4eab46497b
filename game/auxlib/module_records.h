// game/auxlib/module_records.h: the auxiliary library's tables as the game module lays them out,
// and the synthetic contents the test module holds. Needs nothing but the module-data codec, so
// the module's constant block can hold them.
//
// The synthetic tables are made so that every class, register type, encoder and row kind the
// library knows is reached by some entry; tests name entries by their role through the
// constants below rather than by number.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "game/module_data/codec.h"

namespace game::auxlib {

inline constexpr uint32_t kOpcodeCount = 146;
inline constexpr uint32_t kRegisterTypeCount = 49;
inline constexpr uint32_t kTraceCategoryCount = 15;
inline constexpr uint32_t kQueryNameCount = 106;
inline constexpr uint32_t kConstantEntryCount = 24;
inline constexpr uint32_t kStateRowCount = 12;
inline constexpr uint32_t kPairRowCount = 4;

// Opcode information flags (word 0).
inline constexpr uint32_t kOpcodeComponentWise = 0x2;
inline constexpr uint32_t kOpcodeScalar = 0x4;
inline constexpr uint32_t kOpcodeExempt = 0x40;

// The instruction classes, numbered as the opcode information's word +48 names them. The last
// four are made by the symbol code only and have no factory.
enum class InstructionClass : uint32_t {
  kUnary,
  kBinary,
  kTernary,
  kNullary,
  kNullaryNoDestination,
  kFetch,
  kSampledFetch,
  kTypedUnary,
  kLinkedUnary,
  kLinkedBinary,
  kInstruction134,
  kInstruction135,
  kInstruction136,
  kInstruction125,
  kInstruction126,
  kInstruction128,
  kInstruction142,
  kInstruction143,
  kInstruction144,
  kInstruction145,
  kFactoryCount,
  kDefinition = kFactoryCount,
  kConstantDefinition,
  kSlot,
  kShadowCopy,
};

struct OpcodeInfo {
  uint32_t flags = 0;
  std::array<uint32_t, 11> words{};  // not read by the library's back end
  uint32_t classNumber = 0;
};
struct OpcodeInfoTable {
  std::array<OpcodeInfo, kOpcodeCount> entries{};
};

struct HardwareOpcodeTable {
  std::array<uint32_t, kOpcodeCount> opcodes{};
};

// 12 bytes per register type. `factory` is a console function address in the game's image; the
// library's own register-type map (game/auxlib/symbol.cpp) stands for it and it is not read.
struct RegisterTypeInfo {
  uint8_t tag = 0;
  uint8_t width = 0;
  uint8_t fileClass = 0;        // 1..4 a constant file, any other value temporaries
  uint8_t addressingClass = 0;  // 1 gives addressing kind 2, 2 gives kind 1, others kind 0
  uint32_t factory = 0;
  uint32_t reserved = 0;
};
struct RegisterTypeTable {
  std::array<RegisterTypeInfo, kRegisterTypeCount> entries{};
};

struct TraceCategoryTable {
  std::array<uint32_t, kTraceCategoryCount * 3> words{};  // word 0 of each 12 bytes: the mode
};

struct ConstantEntry {
  uint32_t constant = 0;  // a constant register number
  uint32_t reserved = 0;
};
struct SingleConstantRow {
  uint32_t entry = 0;  // state constants: entry and source selectors
  uint32_t selectors = 0;
  uint32_t entry14 = 0;  // typed constants by register type
  uint32_t selectors14 = 0;
  uint32_t entry12 = 0;
  uint32_t selectors12 = 0;
  uint32_t entry13 = 0;
  uint32_t selectors13 = 0;
};
struct SelectionRow {
  uint32_t word = 0;  // bit 31: a single constant; otherwise a pair row number
  std::array<uint32_t, 3> reserved{};
};
struct PairRow {
  uint32_t firstEntry = 0;
  uint32_t firstSelectors = 0;
  uint32_t secondEntry = 0;
  uint32_t secondSelectors = 0;
};
struct ConstantTables {
  std::array<ConstantEntry, kConstantEntryCount> entries{};
};
struct SingleConstantRows {
  std::array<SingleConstantRow, kStateRowCount> rows{};
};
struct SelectionRows {
  std::array<SelectionRow, kStateRowCount> rows{};
};
struct PairRows {
  std::array<PairRow, kPairRowCount> rows{};
};
struct SelectorTranslation {
  std::array<uint32_t, 8> words{};
};

constexpr auto ConsoleFields(std::type_identity<OpcodeInfo>) {
  return md::Fields(&OpcodeInfo::flags, &OpcodeInfo::words, &OpcodeInfo::classNumber);
}
constexpr auto ConsoleFields(std::type_identity<OpcodeInfoTable>) {
  return md::Fields(&OpcodeInfoTable::entries);
}
constexpr auto ConsoleFields(std::type_identity<HardwareOpcodeTable>) {
  return md::Fields(&HardwareOpcodeTable::opcodes);
}
constexpr auto ConsoleFields(std::type_identity<RegisterTypeInfo>) {
  using T = RegisterTypeInfo;
  return md::Fields(&T::tag, &T::width, &T::fileClass, &T::addressingClass, &T::factory,
                    &T::reserved);
}
constexpr auto ConsoleFields(std::type_identity<RegisterTypeTable>) {
  return md::Fields(&RegisterTypeTable::entries);
}
constexpr auto ConsoleFields(std::type_identity<TraceCategoryTable>) {
  return md::Fields(&TraceCategoryTable::words);
}
constexpr auto ConsoleFields(std::type_identity<ConstantEntry>) {
  return md::Fields(&ConstantEntry::constant, &ConstantEntry::reserved);
}
constexpr auto ConsoleFields(std::type_identity<SingleConstantRow>) {
  using T = SingleConstantRow;
  return md::Fields(&T::entry, &T::selectors, &T::entry14, &T::selectors14, &T::entry12,
                    &T::selectors12, &T::entry13, &T::selectors13);
}
constexpr auto ConsoleFields(std::type_identity<SelectionRow>) {
  return md::Fields(&SelectionRow::word, &SelectionRow::reserved);
}
constexpr auto ConsoleFields(std::type_identity<PairRow>) {
  using T = PairRow;
  return md::Fields(&T::firstEntry, &T::firstSelectors, &T::secondEntry, &T::secondSelectors);
}
constexpr auto ConsoleFields(std::type_identity<ConstantTables>) {
  return md::Fields(&ConstantTables::entries);
}
constexpr auto ConsoleFields(std::type_identity<SingleConstantRows>) {
  return md::Fields(&SingleConstantRows::rows);
}
constexpr auto ConsoleFields(std::type_identity<SelectionRows>) {
  return md::Fields(&SelectionRows::rows);
}
constexpr auto ConsoleFields(std::type_identity<PairRows>) { return md::Fields(&PairRows::rows); }
constexpr auto ConsoleFields(std::type_identity<SelectorTranslation>) {
  return md::Fields(&SelectorTranslation::words);
}
static_assert(md::ConsoleSize<OpcodeInfo>() == 52);
static_assert(md::ConsoleSize<RegisterTypeInfo>() == 12);
static_assert(md::ConsoleSize<SingleConstantRow>() == 32);
static_assert(md::ConsoleSize<SelectionRow>() == 16);
static_assert(md::ConsoleSize<PairRow>() == 16);

// Opcodes with a role of their own in the synthetic table.
namespace synthetic_opcode {
inline constexpr uint32_t kVectorMove = 23;  // the vector move the move encoders write
inline constexpr uint32_t kShadowCopy = 48;
inline constexpr uint32_t kConstantLoad = 49;
inline constexpr uint32_t kScalarMove = 60;  // the scalar move the move encoders write
inline constexpr uint32_t kConversion = 62;
inline constexpr uint32_t kScalarReplicate = 99;  // scalar opcodes that replicate one source
inline constexpr uint32_t kScalarReplicate2 = 100;
inline constexpr uint32_t kFirstScalar = 60;
inline constexpr uint32_t kLastScalar = 100;
inline constexpr uint32_t kFirstFetch = 108;
inline constexpr uint32_t kFirstSampledFetch = 111;
inline constexpr uint32_t kLastSampledFetch = 116;
}  // namespace synthetic_opcode

constexpr OpcodeInfoTable SyntheticOpcodeInfo() {
  using C = InstructionClass;
  namespace op = synthetic_opcode;
  OpcodeInfoTable table;
  for (uint32_t o = 0; o < kOpcodeCount; ++o) {
    OpcodeInfo& info = table.entries[o];
    for (uint32_t w = 0; w < info.words.size(); ++w) info.words[w] = o * 0x100u + w + 1;
    C cls = static_cast<C>(o % 3);  // unary, binary, ternary in turn
    if (o >= op::kFirstScalar && o <= op::kLastScalar) {
      info.flags |= kOpcodeScalar;
      cls = (o % 2 == 0) ? C::kUnary : C::kBinary;
    }
    if (o % 4 == 1) info.flags |= kOpcodeComponentWise;
    if (o % 8 == 5) info.flags |= kOpcodeExempt;
    if (o >= 30 && o <= 33) cls = C::kNullary;
    if (o >= 34 && o <= 35) cls = C::kNullaryNoDestination;
    if (o >= 36 && o <= 38) cls = C::kLinkedUnary;
    if (o >= 39 && o <= 41) cls = C::kLinkedBinary;
    if (o >= 101 && o <= 107) cls = C::kNullary;
    if (o >= op::kFirstFetch && o < op::kFirstSampledFetch) cls = C::kFetch;
    if (o >= op::kFirstSampledFetch && o <= op::kLastSampledFetch) cls = C::kSampledFetch;
    if (o == op::kConstantLoad) cls = C::kTypedUnary;
    if (o == op::kConversion || o == op::kVectorMove || o == op::kScalarMove) cls = C::kUnary;
    switch (o) {
      case 125:
        cls = C::kInstruction125;
        break;
      case 126:
        cls = C::kInstruction126;
        break;
      case 128:
        cls = C::kInstruction128;
        break;
      case 134:
        cls = C::kInstruction134;
        break;
      case 135:
        cls = C::kInstruction135;
        break;
      case 136:
        cls = C::kInstruction136;
        break;
      case 142:
        cls = C::kInstruction142;
        break;
      case 143:
        cls = C::kInstruction143;
        break;
      case 144:
        cls = C::kInstruction144;
        break;
      case 145:
        cls = C::kInstruction145;
        break;
      default:
        break;
    }
    info.classNumber = static_cast<uint32_t>(cls);
  }
  return table;
}

constexpr HardwareOpcodeTable SyntheticHardwareOpcodes() {
  HardwareOpcodeTable table;
  for (uint32_t o = 0; o < kOpcodeCount; ++o)
    table.opcodes[o] = 0xA5000000u | ((o * 7 + 3) & 0xFFu);
  return table;
}

// Constant files: 11 (the selector-move type), 12 to 18. Indexed addressing: 9, 17 and 26 take
// mode 1, 12 and 16 mode 2.
constexpr RegisterTypeTable SyntheticRegisterTypes() {
  RegisterTypeTable table;
  for (uint32_t t = 0; t < kRegisterTypeCount; ++t) {
    RegisterTypeInfo& info = table.entries[t];
    info.tag = static_cast<uint8_t>(0x80 | t);
    info.width = 4;
    info.fileClass = (t >= 11 && t <= 18) ? static_cast<uint8_t>(1 + t % 4) : 0;
    if (t == 9 || t == 17 || t == 26) info.addressingClass = 2;
    if (t == 12 || t == 16) info.addressingClass = 1;
    info.factory = 0x82190000u + 0x40u * t;
    info.reserved = 0xC0DE0000u + t;
  }
  return table;
}

constexpr TraceCategoryTable SyntheticTraceCategories() {
  TraceCategoryTable table;
  for (uint32_t c = 0; c < kTraceCategoryCount; ++c) {
    table.words[3 * c] = (c == 0 || c == 3) ? 1 : 0;
    table.words[3 * c + 1] = 0x7C000000u + c;
    table.words[3 * c + 2] = 0x7D000000u + c;
  }
  return table;
}

// Constant registers 0 to 22 and one past the definition cache (30).
constexpr ConstantTables SyntheticConstantEntries() {
  ConstantTables table;
  for (uint32_t e = 0; e < kConstantEntryCount; ++e) {
    table.entries[e].constant = e == kConstantEntryCount - 1 ? 30 : e % 17 + 1;
    table.entries[e].reserved = 0xCE000000u + e;
  }
  return table;
}

constexpr SingleConstantRows SyntheticSingleConstantRows() {
  SingleConstantRows table;
  for (uint32_t t = 0; t < kStateRowCount; ++t) {
    SingleConstantRow& row = table.rows[t];
    row.entry = t + 1;
    row.selectors = 0x00010203u + 0x01000000u * (t % 3);
    row.entry14 = t + 2;
    row.selectors14 = 0x03020100u;
    row.entry12 = t + 3;
    row.selectors12 = 0x01010101u * (t % 4);
    row.entry13 = t + 4;
    row.selectors13 = 0x00000102u + 0x10000u * (t % 4);
  }
  return table;
}

// Rows 2 and 8 choose single constants, 5 and 11 pairs; the others pairs too.
constexpr SelectionRows SyntheticSelectionRows() {
  SelectionRows table;
  for (uint32_t t = 0; t < kStateRowCount; ++t) {
    table.rows[t].word = (t % 6 == 2) ? 0x80000000u | t : t % kPairRowCount;
    table.rows[t].reserved = {0x5E000000u + t, 0x5F000000u + t, 0x60000000u + t};
  }
  return table;
}

constexpr PairRows SyntheticPairRows() {
  PairRows table;
  for (uint32_t r = 0; r < kPairRowCount; ++r) {
    table.rows[r] = {5 + r, 0x00000000u + r, 9 + r, 0x02020202u + r * 0x01000000u};
  }
  return table;
}

// Selector s translates to s for 0..3 and to "not written" (1) for the others.
constexpr SelectorTranslation SyntheticSelectorTranslation() {
  SelectorTranslation table;
  for (uint32_t s = 0; s < 8; ++s) table.words[s] = 0x7E000000u | (s < 4 ? s : 1);
  return table;
}

}  // namespace game::auxlib
