// game/auxlib/tables.h: the auxiliary library's module data as one record. The library reads
// every table, text and constant through a `Tables` it is given, so tests and fuzzers hand it
// tables of their own; the game's come from the module's constant block.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "game/auxlib/module_records.h"

namespace game::md {
struct ModuleData;
}

namespace game::auxlib {

struct Tables {
  // Trace and text output
  TraceCategoryTable traceCategories;
  std::string assertionFormat;
  std::string traceLineFormat;
  std::string traceFileName;
  std::string tracePassThroughFormat;
  std::string traceInvalidCategoryText;
  std::string logPrefixFormat;
  std::string logPrefixText;
  std::string floatDigitFormat;
  std::string floatResultFormat;
  float floatDigitBase = 10.0f;

  // State queries
  std::array<std::string, 4> queryReports;  // R1 to R4
  std::array<std::string, kQueryNameCount> queryNames;
  std::array<uint32_t, 16> queryLaneTable{};
  float queryCountBase = 0.0f;
  float queryCountOffset = 0.0f;
  float queryRangeScale = 0.0f;
  // The twelve constant getters' words, in getter order.
  std::array<float, 12> queryConstants{};

  // Instructions, symbols and the encoders
  OpcodeInfoTable opcodeInfo;
  HardwareOpcodeTable hardwareOpcodes;
  RegisterTypeTable registerTypes;
  uint32_t defaultDestinationSelectors = 0;
  uint32_t defaultSourceSelectors = 0;
  uint32_t scalarFirstSourceSelectors = 0;
  uint32_t scalarOtherSourceSelectors = 0;
  uint32_t emptySelectors = 0;
  uint32_t sourceBindingSelectors = 0;
  uint32_t conversionSourceSelectors = 0;
  float fetchOffsetK1 = 0.0f;
  float fetchOffsetK2 = 0.0f;

  // Shadow copies and constant-backed temporaries
  uint32_t type7SourceSelectors = 0;
  SelectorTranslation selectorTranslation;
  ConstantTables constantEntries;
  SingleConstantRows singleConstantRows;
  SelectionRows selectionRows;
  PairRows pairRows;
};

// The library's tables from the module's constant block.
Tables TablesFromModuleData(const md::ModuleData& data);

// A selector word's byte for component c (byte 0 is x), and a word from four bytes.
constexpr uint8_t SelectorByte(uint32_t word, uint32_t component) {
  return static_cast<uint8_t>(word >> (24 - 8 * component));
}
constexpr uint32_t SelectorWord(const std::array<uint8_t, 4>& bytes) {
  return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 | bytes[3];
}
constexpr std::array<uint8_t, 4> SelectorBytes(uint32_t word) {
  return {SelectorByte(word, 0), SelectorByte(word, 1), SelectorByte(word, 2),
          SelectorByte(word, 3)};
}

}  // namespace game::auxlib
