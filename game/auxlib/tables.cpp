/*
 * Fills the library's table record from the game's constant block in one straight pass and returns
 * it by value. The assignments do not depend on each other, so their order is free, but a field
 * left out here would silently keep its default from the struct.
 */
#include "game/auxlib/tables.h"

#include "game/module_data.h"

namespace game::auxlib {

Tables TablesFromModuleData(const md::ModuleData& data) {
  Tables t;
  t.traceCategories = data.kTraceCategories;
  t.assertionFormat = data.kAssertionFormat;
  t.traceLineFormat = data.kTraceLineFormat;
  t.traceFileName = data.kTraceFileName;
  t.tracePassThroughFormat = data.kTracePassThroughFormat;
  t.traceInvalidCategoryText = data.kTraceInvalidCategoryText;
  t.logPrefixFormat = data.kLogPrefixFormat;
  t.logPrefixText = data.kLogPrefixText;
  t.floatDigitFormat = data.kFloatDigitFormat;
  t.floatResultFormat = data.kFloatResultFormat;
  t.floatDigitBase = data.kFloatDigitBase;

  // Positions carry the meaning: index 0 holds R1 and index 3 holds R4.
  t.queryReports = {data.kQueryReportR1, data.kQueryReportR2, data.kQueryReportR3,
                    data.kQueryReportR4};
  // Copied name by name because the destination holds strings that own their characters.
  for (uint32_t k = 0; k < kQueryNameCount; ++k) t.queryNames[k] = data.kQueryNameTable[k];
  t.queryLaneTable = data.kQueryLaneTable;
  t.queryCountBase = data.kQueryCountBase;
  t.queryCountOffset = data.kQueryCountOffset;
  t.queryRangeScale = data.kQueryRangeScale;
  // Getter order fixes the positions, so inserting or moving an element would shift the later
  // getters' values. Positions 2 and 9 are the literals 1 and 0 rather than module data, and
  // position 0 repeats the value also kept in queryCountBase.
  t.queryConstants = {data.kQueryCountBase,
                      data.kQueryConstantF14,
                      1.0f,
                      data.kQueryConstantF428,
                      data.kQueryConstantF424,
                      data.kQueryConstantF420,
                      data.kQueryConstant10770,
                      data.kQueryConstantF41C,
                      data.kQueryConstant1077C,
                      0.0f,
                      data.kQueryConstant1076C,
                      data.kQueryConstantF418};

  t.opcodeInfo = data.kOpcodeInfo;
  t.hardwareOpcodes = data.kHardwareOpcodes;
  t.registerTypes = data.kRegisterTypes;
  t.defaultDestinationSelectors = data.kDefaultDestinationSelectors;
  t.defaultSourceSelectors = data.kDefaultSourceSelectors;
  t.scalarFirstSourceSelectors = data.kScalarFirstSourceSelectors;
  t.scalarOtherSourceSelectors = data.kScalarOtherSourceSelectors;
  t.emptySelectors = data.kEmptySelectors;
  t.sourceBindingSelectors = data.kSourceBindingSelectors;
  t.conversionSourceSelectors = data.kConversionSourceSelectors;
  t.fetchOffsetK1 = data.kFetchOffsetK1;
  t.fetchOffsetK2 = data.kFetchOffsetK2;

  t.type7SourceSelectors = data.kType7SourceSelectors;
  t.selectorTranslation = data.kSelectorTranslation;
  t.constantEntries = data.kConstantEntries;
  t.singleConstantRows = data.kSingleConstantRows;
  t.selectionRows = data.kSelectionRows;
  t.pairRows = data.kPairRows;
  return t;
}

}  // namespace game::auxlib
