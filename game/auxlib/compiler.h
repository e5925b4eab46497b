// game/auxlib/compiler.h: the auxiliary library's compiler instance and its shader context: the
// counters, the arena every compiler object comes from, the information log, the state block
// the queries read, and the context's blocks, symbol table, slot table and arrays.
//
// The library is a shader-compiler back end for the console's GPU that the game links and never
// calls; the embedding program creates a `ShaderCompiler`, gives it its chunk hook, limits and
// state, and runs its work inside `Run`, which is where a compile error lands.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "game/auxlib/arena.h"
#include "game/auxlib/compile_error.h"
#include "game/auxlib/state_block.h"
#include "game/auxlib/trace.h"

namespace game::auxlib {

struct Tables;
struct IrInstruction;
struct IrBlock;
struct IrSymbol;
struct PointerArray;
class SymbolTable;

// The shader's register limits, by the register types they bound.
struct ShaderLimits {
  uint32_t registerType2Limit = 0;
  uint32_t registerType3Limit = 0;
  uint32_t registerType1Limit = 0;
};

// The embedding program's source of the value query 60 is asked about.
class StateValueSource {
 public:
  virtual ~StateValueSource() = default;
  virtual int32_t StateQuery60Argument() = 0;
};

inline constexpr uint32_t kSlotCount = 16;
struct SlotTable {
  std::array<IrSymbol*, kSlotCount> symbols{};
  std::array<uint32_t, kSlotCount> registerTypes{};
  std::array<int32_t, kSlotCount> requestedIndices{};
  std::array<std::array<uint32_t, 4>, kSlotCount> componentWords{};
  bool closed = false;
};

inline constexpr uint32_t kConstantCacheSize = 18;
inline constexpr uint32_t kRegisterBitCount = 128;

struct ShaderContext {
  ShaderCompiler* compiler = nullptr;
  std::array<IrInstruction*, kConstantCacheSize> constantCache{};
  PointerArray* copies = nullptr;
  IrInstruction* latestCopy8 = nullptr;
  IrInstruction* latestCopy7 = nullptr;
  IrInstruction* latestCopy5 = nullptr;
  IrInstruction* latestCopy6 = nullptr;
  bool type6Copy = false;
  IrBlock* currentBlock = nullptr;
  IrBlock* entryBlock = nullptr;
  SymbolTable* symbols = nullptr;
  SlotTable slots;
  bool conversionUsed = false;
  bool type26ConversionInserted = false;
  int32_t conversionWord = 0;
  PointerArray* instructions = nullptr;
  uint32_t vertexRelativeBase = 0;
  uint32_t pixelRelativeBase = 0;
  std::array<uint32_t, kRegisterBitCount / 32> registerBits{};
  uint8_t stage = 0;  // 0 a pixel program, otherwise a vertex program

  static uint8_t GetStage(const ShaderContext* context) { return context->stage; }
  void AppendInstruction(IrInstruction* instruction);
};

class ShaderCompiler {
 public:
  ShaderCompiler(const Tables& tables, AllocationHook chunks);
  ShaderCompiler(const ShaderCompiler&) = delete;
  ShaderCompiler& operator=(const ShaderCompiler&) = delete;

  // Runs `work`; a compile error raised inside it ends it and its code is returned (0 when it
  // ran to the end).
  int Run(const std::function<void()>& work);
  // Creates the context's entry block (also the current block), symbol table and arrays on the
  // arena, for a vertex program when `stage` is nonzero. Call inside Run.
  void PrepareContext(uint8_t stage);

  const Tables& tables;
  const ShaderLimits* limits = nullptr;
  int errorWord = 0;
  uint32_t instructionCounter = 0;
  bool noSlotInstructions = false;
  uint32_t temporaryCounter = 0;
  uint32_t boundedCounter = 0;
  std::array<uint32_t, 3> sequenceCounters{};
  uint32_t symbolCounter = 0;
  ArenaOwner arenaOwner;
  Arena arena;
  StateValueSource* stateSource = nullptr;
  std::array<char, InfoLog::kSize> logText{};
  InfoLog log;
  int32_t shadowCounter = 0;
  StateBlock stateBlock;
  ShaderContext context;
  // The register remap table register allocation fills; a number outside it is kept.
  std::span<const int32_t> registerRemap;
};

// A check of the table sizes: reports, then raises kBadTable.
void RequireInTable(ShaderCompiler* compiler, bool inside, const char* condition, const char* file,
                    int line);

// Clears bit i of the context's register bit set; an index outside the set changes nothing.
void ClearRegisterBit(ShaderContext* context, uint32_t index);

}  // namespace game::auxlib
