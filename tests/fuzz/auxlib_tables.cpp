// The auxiliary library's tables come from the game module: with tables made of any bytes, a
// fixed compile script over every instruction class, the symbol classes of every register type,
// the binding and both encoders ends in a result or a compile error, never a crash or a read out
// of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/auxlib/binding.h"
#include "game/auxlib/compiler.h"
#include "game/auxlib/encoders.h"
#include "game/auxlib/host_chunks.h"
#include "game/auxlib/instruction.h"
#include "game/auxlib/symbol.h"
#include "game/auxlib/tables.h"
#include "game/module_data.h"

using namespace game::auxlib;

namespace {

// Overwrites the compiler's tables with bytes of the input, then builds, binds and encodes an
// instruction for each opcode with them. Bytes deals out the input in order and starts again at
// its end, so a short input still fills whole tables. The order of the calls that draw from it
// decides which byte lands where, so moving one changes what a saved input exercises. Each input
// gets its own copy of the tables and its own compiler.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <typename T>
  void Fill(T& value) {
    auto* out = reinterpret_cast<uint8_t*>(&value);
    // Writes over the object's bytes, so T must be a plain type. The input 1, 2, 3 fills a
    // four-byte word as 1, 2, 3, 1; an empty input gives zeros and avoids a modulo by zero.
    for (size_t k = 0; k < sizeof(T); ++k) out[k] = size_ == 0 ? 0 : data_[at_++ % size_];
  }
  uint32_t Word() {
    uint32_t w = 0;
    Fill(w);
    return w;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Tables base = TablesFromModuleData(game::md::Synthetic());
  // The static base is shared by all inputs, so the changes below go to a copy.
  Tables tables = base;
  Bytes bytes(data, size);
  for (OpcodeInfo& info : tables.opcodeInfo.entries) {
    info.flags = bytes.Word();
    info.classNumber = bytes.Word() % 32;
  }
  bytes.Fill(tables.hardwareOpcodes);
  for (RegisterTypeInfo& info : tables.registerTypes.entries) {
    info.fileClass = static_cast<uint8_t>(bytes.Word());
    info.addressingClass = static_cast<uint8_t>(bytes.Word() % 4);
  }
  for (uint32_t* word : {&tables.defaultDestinationSelectors, &tables.defaultSourceSelectors,
                         &tables.scalarFirstSourceSelectors, &tables.scalarOtherSourceSelectors,
                         &tables.emptySelectors, &tables.sourceBindingSelectors,
                         &tables.conversionSourceSelectors, &tables.type7SourceSelectors}) {
    *word = bytes.Word();
  }
  bytes.Fill(tables.selectorTranslation);
  bytes.Fill(tables.constantEntries);
  bytes.Fill(tables.singleConstantRows);
  bytes.Fill(tables.selectionRows);
  bytes.Fill(tables.pairRows);
  bytes.Fill(tables.fetchOffsetK1);

  HostChunks chunks(size_t{1} << 24);
  // Declared after the chunks whose hook it takes, so it is destroyed before them.
  ShaderCompiler compiler(tables, chunks.hook());
  std::vector<uint32_t> values(1024);
  for (uint32_t& v : values) v = bytes.Word() % 8;
  std::vector<StateGroup> groups(100, StateGroup{0, 1, 16});
  // The block points into the two vectors, so neither may be resized before the run ends.
  compiler.stateBlock = {values.data(), static_cast<uint32_t>(values.size()),
                         static_cast<uint32_t>(groups.size()), groups.data()};
  const ShaderLimits limits{8, 8, 8};
  compiler.limits = &limits;
  compiler.Run([&] {
    compiler.PrepareContext(static_cast<uint8_t>(size & 1));
    InstructionStream stream(kOpcodeCount);
    ShaderContext* context = &compiler.context;
    for (uint32_t type = 0; type < kRegisterTypeCount; ++type) {
      // Each type has a Run of its own, as each opcode has below, so a compile error in one does
      // not end the loop over the rest.
      compiler.Run([&] { CreateSymbol(static_cast<int32_t>(type % 6), type, &compiler); });
    }
    for (uint32_t opcode = 0; opcode < kOpcodeCount; ++opcode) {
      compiler.Run([&] {
        IrInstruction* n = CreateInstruction(opcode, &compiler);
        for (uint32_t slot = 0; slot < kSlotsPerInstruction; ++slot) {
          n->registerTypes[slot] = bytes.Word() % kRegisterTypeCount;
          n->registerNumbers[slot] = static_cast<int32_t>(bytes.Word() % 8);
          bytes.Fill(n->selectors[slot]);
        }
        BindInstructionOperands(context, n);
        IrBlock::InsertAtEnd(context->currentBlock, n);
        IrInstruction::Check(n);
        for (uint32_t slot = 1; slot < kSlotsPerInstruction; ++slot) {
          // Binding is done by now; the encoders see these new producers, with register types from
          // the input, in every slot but 0.
          n->producers[slot] = CreateInstruction(3, &compiler);
          n->producers[slot]->registerTypes[0] = bytes.Word() % kRegisterTypeCount;
        }
        n->predicate = bytes.Word() % 5;
        EncodeInstruction(n, stream, stream.Instruction(opcode));
        if (n->samplerState != nullptr) bytes.Fill(n->samplerState->fields);
        EncodeTextureFetch(n, stream, stream.Instruction(opcode), &compiler);
        EncodeAluInstruction(n, stream, stream.Instruction(opcode));
      });
    }
  });
  return 0;
}
