/*
 * Builds instruction nodes by hand, encodes them into slots of an InstructionStream and checks the
 * result, either as three whole 32-bit words or field by field. A vector and a scalar operation
 * can share one slot, so several cases encode twice into the same slot and check that the fields
 * of the first survive. Node inputs that an encoder refuses show up as numbers in reports_, which
 * are compared in order and cleared between the parts of a case. Arithmetic, move and export
 * encoders come first, then texture fetches, then random nodes read back.
 */
#include "game/auxlib/encoders.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/auxlib/instruction.h"
#include "tests/game/auxlib/fixture.h"

namespace game::auxlib {
namespace {

using testing::CompilerTest;
namespace op = synthetic_opcode;

constexpr uint32_t kTemporary = 0;  // a temporary register type with plain addressing

class EncoderTest : public CompilerTest {
 protected:
  // PrepareContext runs inside Run, so an error in it comes back as a code. A fatal failure here
  // keeps GoogleTest from running the test body on a context that was not prepared.
  void SetUp() override {
    ASSERT_EQ(compiler_.Run([&] { compiler_.PrepareContext(1); }), kCompileOk);
  }
  // A node producing register `reg` of `type`.
  IrInstruction* Producer(int32_t reg, uint32_t type = kTemporary) {
    IrInstruction* n = CreateInstruction(3, &compiler_);
    n->registerNumbers[0] = reg;
    n->registerTypes[0] = type;
    return n;
  }
  IrInstruction* Node(uint32_t opcode, std::vector<IrInstruction*> sources,
                      int32_t destination = 0) {
    IrInstruction* n = CreateInstruction(opcode, &compiler_);
    n->registerNumbers[0] = destination;
    n->registerTypes[0] = kTemporary;
    // Slot 0 of the per-slot arrays is the destination, so the first source goes to slot 1. Its
    // selectors, negate and absolute entries use the same index.
    for (size_t k = 0; k < sources.size(); ++k) n->producers[k + 1] = sources[k];
    return n;
  }
  std::array<uint32_t, 3> Words(size_t n = 0) {
    return {ReadWord(stream_.Instruction(n), 0), ReadWord(stream_.Instruction(n), 1),
            ReadWord(stream_.Instruction(n), 2)};
  }
  // Expected words take the opcode from the same table as the encoder, so they hold whatever
  // numbers the table has. Callers mask the result to the width of the field: 5 bits for a vector
  // operation, 6 for a scalar one.
  uint32_t Hardware(uint32_t opcode) { return tables_.hardwareOpcodes.opcodes[opcode]; }

  // Four slots for each test; a case that needs an untouched slot beyond these makes its own
  // stream.
  InstructionStream stream_{4};
};

TEST_F(EncoderTest, VectorThenScalarShareOneInstruction) {
  // Word 2 carries the registers of A, B and C in its three low bytes, hence 0x010203, with the
  // vector opcode from bit 24 and one temporary bit for each source in bits 29 to 31.
  IrInstruction* vector = Node(2, {Producer(1), Producer(2), Producer(3)});
  EncodeAluInstruction(vector, stream_, stream_.Instruction(0));
  EXPECT_EQ(Words(), (std::array<uint32_t, 3>{
                         0x000F0000u, 0, 0xE0000000u | (Hardware(2) & 0x1F) << 24 | 0x010203}));
  // The scalar operation reads its source through C, so register 5 replaces the 3 in the low byte
  // while A, B and the vector opcode stay. In word 0 it adds its own write mask, destination and
  // opcode.
  IrInstruction* scalar = Node(op::kScalarMove, {Producer(5)}, 4);
  EncodeAluInstruction(scalar, stream_, stream_.Instruction(0));
  EXPECT_EQ(Words(),
            (std::array<uint32_t, 3>{
                0x000F0000u | 0x00F00000u | 4u << 8 | (Hardware(op::kScalarMove) & 0x3F) << 26,
                0xC0u,  // slot 1 replicates z: (2 - 3) mod 4 in the w position
                0xE0000000u | (Hardware(2) & 0x1F) << 24 | 0x010205}));
  // The stream also records which node filled each half of a slot: index 0 for the vector unit,
  // index 1 for the scalar one.
  EXPECT_EQ(stream_.issue[0][0], vector);
  EXPECT_EQ(stream_.issue[0][1], scalar);
  EXPECT_TRUE(reports_.Lines().empty());
}

// The same pair is encoded vector first into slot 0 and scalar first into slot 1. Equal words show
// that neither encoder clears or overwrites what the other has written.
TEST_F(EncoderTest, EachUnitChangesOnlyItsOwnFieldsInEitherOrder) {
  const auto encode = [&](bool vectorFirst, size_t at) {
    IrInstruction* vector = Node(1, {Producer(7), Producer(8)}, 9);
    vector->negate[2] = 1;
    vector->saturate = 1;
    vector->selectors[1] = {3, 2, 1, 0};
    IrInstruction* scalar = Node(op::kScalarMove + 2, {Producer(11)}, 12);
    // In a destination, selector 1 leaves a component out and 0 writes it. Here y alone is
    // written, which gives a mask of 0x2.
    scalar->selectors[0] = {1, 0, 1, 1};
    scalar->selectors[1] = {1, 1, 1, 1};
    scalar->saturate = 1;
    if (vectorFirst) EncodeAluInstruction(vector, stream_, stream_.Instruction(at));
    EncodeAluInstruction(scalar, stream_, stream_.Instruction(at));
    if (!vectorFirst) EncodeAluInstruction(vector, stream_, stream_.Instruction(at));
  };
  encode(true, 0);
  encode(false, 1);
  EXPECT_EQ(Words(0), Words(1));
  const uint8_t* w = stream_.Instruction(0);
  EXPECT_EQ(ReadField(w, AluField::kVectorDestination), 9u);
  EXPECT_EQ(ReadField(w, AluField::kScalarDestination), 12u);
  EXPECT_EQ(ReadField(w, AluField::kScalarWriteMask), 0x2u);
  EXPECT_EQ(ReadField(w, AluField::kVectorClamp), 1u);
  EXPECT_EQ(ReadField(w, AluField::kScalarClamp), 1u);
  EXPECT_EQ(ReadField(w, AluField::kNegateMask), 2u);
  // A swizzle stores each selector relative to its position, modulo 4. For w z y x that is 3 - 0 =
  // 3, 2 - 1 = 1, 1 - 2 = 3 and 0 - 3 = 1.
  EXPECT_EQ(ReadField(w, AluField::kSourceASwizzle), 3u | 1u << 2 | 3u << 4 | 1u << 6);  // w z y x
  EXPECT_EQ(ReadField(w, AluField::kSourceCRegister), 11u);
}

TEST_F(EncoderTest, ScalarSourcesReplicateAndConstantsShareTheirAddressing) {
  IrInstruction* same = Producer(6);
  // With two sources a scalar operation still has a single C register, so both must name the same
  // one. The first source's component goes in the w position and the second's in x: z gives (2 -
  // 3) mod 4 = 3 in bits 6-7 and y gives 1 in bits 0-1, together 0xC1.
  IrInstruction* scalar = Node(op::kScalarMove + 1, {same, same});  // two sources, one register
  scalar->selectors[1] = {2, 2, 2, 2};
  scalar->selectors[2] = {1, 1, 1, 1};
  EncodeAluInstruction(scalar, stream_, stream_.Instruction(0));
  EXPECT_EQ(ReadField(stream_.Instruction(0), AluField::kSourceCSwizzle), 0xC1u);
  // Breaks two rules at once: slot 2 no longer repeats one component, and its register is 7 where
  // slot 1 has 6. Each encode error is reported, and encoding goes on to the next.
  scalar->selectors[2] = {1, 2, 1, 1};
  scalar->producers[2] = Producer(7);
  EncodeAluInstruction(scalar, stream_, stream_.Instruction(1));
  EXPECT_EQ(reports_.Lines(), (std::vector<int>{2470, 2480}));

  reports_.Clear();
  // Constant sources: type 17 is indexed in mode 1, type 16 in mode 2.
  IrInstruction* constants = Node(1, {Producer(20, 17), Producer(21, 16)});
  constants->absolute[1] = 1;
  // The two constants ask for different index modes, but one field serves both. It ends up with
  // mode 2, and the disagreement is reported once.
  EncodeAluInstruction(constants, stream_, stream_.Instruction(2));
  const uint8_t* w = stream_.Instruction(2);
  EXPECT_EQ(ReadField(w, AluField::kTemporaryMask), 1u);  // only C is still a temporary
  EXPECT_EQ(ReadField(w, AluField::kConstantAbsolute), 1u);
  EXPECT_EQ(ReadField(w, AluField::kConstantAddressing), 0x7u);  // both indexed, mode 2
  EXPECT_EQ(reports_.Lines(), std::vector<int>{2292});
}

TEST_F(EncoderTest, DestinationsExportsAndPredicates) {
  IrInstruction* exported = Node(1, {Producer(1), Producer(2)});
  exported->flags |= kInstructionInCopyArray;
  // In an export, selectors 2 and 3 have meanings of their own: z, with 2, is in neither write
  // mask, while w, with 3, is in both. That makes the vector mask 1011 in binary and the scalar
  // mask 1000.
  exported->selectors[0] = {0, 0, 2, 3};
  EncodeAluInstruction(exported, stream_, stream_.Instruction(0));
  const uint8_t* w = stream_.Instruction(0);
  EXPECT_EQ(ReadField(w, AluField::kExport), 1u);
  EXPECT_EQ(ReadField(w, AluField::kVectorWriteMask), 0xBu);
  EXPECT_EQ(ReadField(w, AluField::kScalarWriteMask), 0x8u);
  EXPECT_EQ(ReadField(w, AluField::kScalarDestinationRelative), 1u);
  // The same destination now holds both a 2 and a 1, and this mix is reported.
  exported->selectors[0] = {2, 1, 0, 0};
  EncodeAluInstruction(exported, stream_, stream_.Instruction(1));
  EXPECT_EQ(reports_.Lines(), std::vector<int>{2356});

  // These destination types name fixed hardware registers: the number written depends on the type
  // and not on the node's own register number, which is 0 throughout.
  const std::pair<uint32_t, uint32_t> classes[] = {{5, 62}, {6, 63}, {7, 61}, {43, 32}, {44, 33}};
  for (const auto& [type, reg] : classes) {
    InstructionStream one(1);
    IrInstruction* n = Node(1, {Producer(1), Producer(2)});
    n->registerTypes[0] = type;
    EncodeAluInstruction(n, one, one.Instruction(0));
    EXPECT_EQ(ReadField(one.Instruction(0), AluField::kVectorDestination), reg) << type;
  }

  // An ordinary register (class 48) by its addressing: kind 1 takes the pixel base plus the
  // fixed register and the relative bit; kind 2 is refused and leaves the field.
  compiler_.context.pixelRelativeBase = 10;
  IrInstruction* relative = Node(1, {Producer(1), Producer(2)});
  relative->registerTypes[0] = 26;
  // The fixed register counts here, not registerNumbers: 10 + 3 = 13.
  relative->fixedRegisters[0] = 3;
  InstructionStream kinds(2);
  EncodeAluInstruction(relative, kinds, kinds.Instruction(0));
  EXPECT_EQ(ReadField(kinds.Instruction(0), AluField::kVectorDestination), 13u);
  EXPECT_EQ(ReadField(kinds.Instruction(0), AluField::kVectorDestinationRelative), 1u);
  reports_.Clear();
  relative->registerTypes[0] = 16;
  EncodeAluInstruction(relative, kinds, kinds.Instruction(1));
  EXPECT_EQ(ReadField(kinds.Instruction(1), AluField::kVectorDestination), 0u);
  EXPECT_EQ(reports_.Lines(), std::vector<int>{2451});

  reports_.Clear();
  // Both halves of a slot share one predicate field. The second operation brings 2 where the first
  // wrote 3; the later value stays in the field and the clash is reported.
  IrInstruction* first = Node(1, {Producer(1), Producer(2)});
  first->predicate = 3;
  IrInstruction* second = Node(op::kScalarMove, {Producer(3)});
  second->predicate = 2;
  EncodeAluInstruction(first, stream_, stream_.Instruction(3));
  EncodeAluInstruction(second, stream_, stream_.Instruction(3));
  EXPECT_EQ(ReadField(stream_.Instruction(3), AluField::kPredicate), 2u);
  EXPECT_EQ(reports_.Lines(), std::vector<int>{2519});
}

TEST_F(EncoderTest, MovesAndLinkedDestinations) {
  IrInstruction* move = CreateInstruction(op::kVectorMove, &compiler_);
  move->producers[1] = Producer(4);
  move->registerTypes[0] = kTemporary;
  move->registerNumbers[0] = 2;
  // A vector move reads its one source as both A and B, so register and swizzle appear twice. Only
  // x differs from its own position: 1 - 0 = 1, and the other three give 0.
  move->selectors[1] = {1, 1, 2, 3};
  EncodeMove(move, stream_, stream_.Instruction(0), &compiler_);
  const uint8_t* w = stream_.Instruction(0);
  EXPECT_EQ(ReadField(w, AluField::kVectorOpcode), Hardware(op::kVectorMove) & 0x1F);
  EXPECT_EQ(ReadField(w, AluField::kSourceARegister), 4u);
  EXPECT_EQ(ReadField(w, AluField::kSourceBRegister), 4u);
  EXPECT_EQ(ReadField(w, AluField::kSourceASwizzle), 0x01u);  // y in x, the rest in place
  EXPECT_EQ(ReadField(w, AluField::kSourceBSwizzle), 0x01u);
  // Predicate code 1 is refused by the move encoder with a report; the codes used elsewhere in
  // these tests are 2 and 3.
  move->predicate = 1;
  EncodeMove(move, stream_, stream_.Instruction(1), &compiler_);
  EXPECT_EQ(reports_.Lines(), std::vector<int>{2784});

  // A linked node writes where its target writes, so it takes the target's register 13 and its
  // destination selectors. Components x and w have selector 0, giving the mask 0x9.
  IrInstruction* target = Producer(13);
  target->selectors[0] = {0, 1, 1, 0};
  IrInstruction* linked = CreateInstruction(36, &compiler_);
  linked->producers[1] = Producer(3);
  linked->linked = target;
  EncodeInstruction(linked, stream_, stream_.Instruction(2));
  EXPECT_EQ(ReadField(stream_.Instruction(2), AluField::kVectorDestination), 13u);
  EXPECT_EQ(ReadField(stream_.Instruction(2), AluField::kVectorWriteMask), 0x9u);
  // With its flags cleared the target no longer counts. The encoder then stores register 0 and the
  // default selectors in the linked node itself, which is why the node is checked here and not the
  // words.
  target->flags = 0;  // gone: the defaults
  EncodeAluMappedDestination(linked, stream_, stream_.Instruction(3), &compiler_);
  EXPECT_EQ(linked->registerNumbers[0], 0);
  EXPECT_EQ(linked->selectors[0], SelectorBytes(tables_.defaultDestinationSelectors));

  reports_.Clear();
  IrInstruction* definition = CreateInstruction(125, &compiler_);
  // Compared with a second new stream, not with zeros, so the check holds whatever a new stream
  // contains. Encoding this opcode leaves every word alone and makes one report.
  InstructionStream untouched(1);
  EncodeInstruction(definition, untouched, untouched.Instruction(0));
  EXPECT_EQ(untouched.words, InstructionStream(1).words);
  EXPECT_EQ(reports_.Lines().size(), 1u);
}

// A source made by a selector move (register type 11) reads through that move's own selectors:
// the node's selector k becomes the move's selector at s[k] before the swizzle byte is written.
TEST_F(EncoderTest, SelectorMoveSourcesAreReadThroughTheMovesSelectors) {
  IrInstruction* move = Producer(5, kSelectorMoveType);  // a constant file, plain addressing
  move->ownSelectors = {3, 2, 1, 0};
  IrInstruction* plain = Producer(6);
  plain->ownSelectors = {3, 2, 1, 0};  // not a selector move: never read
  IrInstruction* vector = Node(1, {move, plain});
  vector->selectors[1] = {0, 0, 1, 2};  // through the move: w w z y
  vector->selectors[2] = {1, 1, 1, 1};
  EncodeAluInstruction(vector, stream_, stream_.Instruction(0));
  // The mapped selectors are stored back in the node, not just in the encoded words. Slot 2 keeps
  // its own, because its producer has another register type.
  EXPECT_EQ(vector->selectors[1], (std::array<uint8_t, 4>{3, 3, 2, 1}));
  EXPECT_EQ(vector->selectors[2], (std::array<uint8_t, 4>{1, 1, 1, 1}));
  // Word 1: A swizzle 3 | 2 << 2 | 0 << 4 | 2 << 6 in bits 16-23, B swizzle 1 | 0 | 3 << 4 |
  // 2 << 6 in bits 8-15, bit 29 for the one selector-move constant. Word 2: A is no temporary.
  EXPECT_EQ(Words(), (std::array<uint32_t, 3>{
                         0x000F0000u, 0x8Bu << 16 | 0xB1u << 8 | 1u << 29,
                         0x60000000u | (Hardware(1) & 0x1F) << 24 | 5u << 16 | 6u << 8}));

  IrInstruction* scalarMove = Producer(7, kSelectorMoveType);
  scalarMove->ownSelectors = {0, 2, 1, 3};
  IrInstruction* scalar = Node(op::kScalarMove, {scalarMove}, 4);
  // Selector 1 looks up entry 1 of {0, 2, 1, 3}, which is 2. The scalar swizzle then stores it
  // relative to the w position.
  scalar->selectors[1] = {1, 1, 1, 1};  // y of the move, which is z
  EncodeAluInstruction(scalar, stream_, stream_.Instruction(1));
  EXPECT_EQ(ReadWord(stream_.Instruction(1), 1) & 0xFFu, 0xC0u);  // (2 - 3) mod 4 in bits 6-7
  EXPECT_TRUE(reports_.Lines().empty());
}

// The export move by its words: the move opcode of the node's unit, slot 1 read as A and B (or
// replicated as C), the export bit forced, the predicate and the clamp of the unit.
TEST_F(EncoderTest, ExportMovesWriteTheirWords) {
  IrInstruction* vector = Node(1, {Producer(7)});
  vector->registerTypes[0] = 5;  // a fixed export register, 62
  vector->selectors[1] = {1, 2, 3, 0};
  // Because slot 1 is read as both A and B, one negated source sets two negate bits, the 3 at bit
  // 25. The selectors {1, 2, 3, 0} are each one ahead of their position, so both swizzle bytes are
  // 01 four times over, or 0x55.
  vector->negate[1] = 1;
  vector->saturate = 1;
  vector->predicate = 3;
  EncodeExportMove(vector, stream_, stream_.Instruction(0));
  EXPECT_EQ(
      Words(),
      (std::array<uint32_t, 3>{
          1u << 24 | 0xFu << 16 | 1u << 15 | 62u, 3u << 27 | 3u << 25 | 0x55u << 16 | 0x55u << 8,
          0xE0000000u | (Hardware(op::kVectorMove) & 0x1F) << 24 | 7u << 16 | 7u << 8}));
  EXPECT_EQ(stream_.issue[0][0], vector);

  // The destination is a plain temporary and the node has no export flag, yet bit 15 is still set
  // in the expected word. Predicate 2 in the field at bit 27 appears as bit 28.
  IrInstruction* scalar = Node(op::kScalarMove, {Producer(9)}, 4);
  scalar->selectors[1] = {2, 2, 2, 2};
  scalar->saturate = 1;
  scalar->predicate = 2;
  EncodeExportMove(scalar, stream_, stream_.Instruction(1));
  EXPECT_EQ(Words(1), (std::array<uint32_t, 3>{
                          (Hardware(op::kScalarMove) & 0x3F) << 26 | 1u << 25 | 0xFu << 20 |
                              1u << 15 | 4u << 8,
                          1u << 28 | 3u << 6 | 2u,  // C swizzle: (a + 1) mod 4 in w, a in x
                          0xE0000000u | 9u}));
  EXPECT_TRUE(reports_.Lines().empty());

  // A scalar source has to repeat one component in all four places; the third differs here, and
  // that is reported.
  scalar->selectors[1] = {2, 2, 1, 2};
  EncodeExportMove(scalar, stream_, stream_.Instruction(2));
  EXPECT_EQ(reports_.Lines(), std::vector<int>{2621});
}

TEST(MapDestinationSelector, CodesForEverySelector) {
  const Tables tables = testing::SyntheticTables();
  testing::Reports reports;
  // For component 2: selector 0 gives the component's own number, 1 gives 7, 2 and 3 give 4 and 5,
  // and 4 to 7 pick components 0 to 3. Selector 8 is out of range and gives 0 with the one report.
  const uint32_t expected[] = {2, 7, 4, 5, 0, 1, 2, 3, 0};
  for (uint32_t s = 0; s <= 8; ++s) EXPECT_EQ(MapDestinationSelector(tables, 2, s), expected[s]);
  EXPECT_EQ(reports.Lines(), std::vector<int>{2894});
}

class FetchEncoderTest : public EncoderTest {
 protected:
  IrInstruction* Fetch(uint32_t opcode = op::kFirstSampledFetch) {
    IrInstruction* n = CreateInstruction(opcode, &compiler_);
    n->producers[1] = Producer(9);
    n->registerNumbers[0] = 6;
    n->fetchConstantIndex = 21;
    return n;
  }
};

TEST_F(FetchEncoderTest, WordsFromTheNodeItsSamplerStateAndTheQuery) {
  IrInstruction* n = Fetch();
  n->selectors[0] = {0, 0, 0, 1};
  // A fetch stores its source selectors as they are, not relative to their position as arithmetic
  // sources are. Three of them fit in word 0, so 1, 2 and 3 appear at bits 26, 28 and 30 and the
  // fourth has no place there.
  n->selectors[1] = {1, 2, 3, 0};
  EncodeTextureFetch(n, stream_, stream_.Instruction(0), &compiler_);
  const uint32_t word0 = (Hardware(op::kFirstSampledFetch) & 0x1F) | 9u << 5 | 6u << 12 |
                         21u << 20 | 1u << 26 | 2u << 28 | 3u << 30;
  // Sampler defaults 3, 3, 3, 7, 7, 3, 3, 1, 0 in their fields; gradients 0, location 1.
  const uint32_t word1 = 0xE88u | 3u << 12 | 3u << 14 | 3u << 16 | 7u << 18 | 7u << 21 | 3u << 24 |
                         3u << 26 | 1u << 28;
  EXPECT_EQ(Words(), (std::array<uint32_t, 3>{word0, word1, 0x2u}));

  // Selectors 4, 5, 2 and 3 map to codes 0, 1, 4 and 5: 0 + 8 + 256 + 2560 = 0xB08.
  n->selectors[0] = {4, 5, 2, 3};
  EncodeTextureFetch(n, stream_, stream_.Instruction(1), &compiler_);
  EXPECT_EQ(ReadField(stream_.Instruction(1), FetchField::kDestinationCodes), 0xB08u);
  // For this opcode all four codes are 7, the code that selector 1 maps to.
  IrInstruction* all = Fetch(114);
  EncodeTextureFetch(all, stream_, stream_.Instruction(2), &compiler_);
  EXPECT_EQ(ReadField(stream_.Instruction(2), FetchField::kDestinationCodes), 0xFFFu);

  std::vector<uint32_t> values(2000, 0);
  std::vector<StateGroup> groups(16);
  // Group 15 begins at value 1500, so fetch constant 4 finds its state at 1504. The state block
  // points into these two vectors, so they must stay alive and keep their size until the encode is
  // done.
  groups[15] = {1500, 1, 16};
  values[1500 + 4] = 1;  // fetch constant 4's state value
  compiler_.stateBlock = {values.data(), 2000, 16, groups.data()};
  n->fetchConstantId = 4;
  n->coordinateMode = 2;
  // Code 1 leaves the fetch unpredicated and is reported, which is why the table of predicate
  // codes in the next test skips it.
  n->predicate = 1;
  EncodeTextureFetch(n, stream_, stream_.Instruction(3), &compiler_);
  EXPECT_EQ(ReadField(stream_.Instruction(3), FetchField::kUnnormalised), 1u);
  EXPECT_EQ(ReadField(stream_.Instruction(3), FetchField::kPredicated), 0u);
  EXPECT_EQ(reports_.Lines(), std::vector<int>{3099});
}

// The predicate is word 1 bit 31 (predicated) and word 2 bit 31 (run when it is true); each
// code sets or clears both, whatever the instruction held.
TEST_F(FetchEncoderTest, PredicateCodesSetBothWords) {
  const struct {
    uint32_t code;
    uint32_t predicated, condition;
  } cases[] = {{0, 0, 0}, {2, 1, 0}, {3, 1, 1}};
  for (const auto& c : cases) {
    // Starting from both 0 and 1 shows that the encoder clears the bits as well as setting them.
    // Code 2 on a slot full of ones must end with the condition at 0.
    for (const uint32_t before : {0u, 1u}) {
      SCOPED_TRACE(::testing::Message() << "code " << c.code << ", bits before " << before);
      InstructionStream one(1);
      uint8_t* w = one.Instruction(0);
      WriteWord(w, 1, before << 31);
      WriteWord(w, 2, before << 31);
      IrInstruction* n = Fetch();
      n->predicate = c.code;
      EncodeTextureFetch(n, one, w, &compiler_);
      EXPECT_EQ(ReadWord(w, 1) >> 31, c.predicated);
      EXPECT_EQ(ReadWord(w, 2) >> 31, c.condition);
      EXPECT_EQ(ReadWord(w, 2) & 0x7FFFFFFFu, 0x2u);  // the rest: sample location, no offsets
    }
  }
  EXPECT_TRUE(reports_.Lines().empty());
}

// Whole-number offset constants, so the comparison as written can meet them.
Tables WholeOffsets() {
  Tables tables = testing::SyntheticTables();
  tables.fetchOffsetK1 = 1.0f;
  tables.fetchOffsetK2 = 3.0f;
  return tables;
}
class FetchOffsetTest : public FetchEncoderTest {
 protected:
  // Done in the constructor, which GoogleTest runs before SetUp, so the changed tables are in
  // place when the context is prepared.
  FetchOffsetTest() { tables_ = WholeOffsets(); }
};

TEST_F(FetchOffsetTest, OffsetsPerAxis) {
  IrInstruction* n = Fetch();
  // Fields 12 to 14 are the x, y and z offsets, compared with the two table constants. The 1
  // equals the first and is written as 1, the 3 equals the second and is written as 0x11, and the
  // 2 equals neither, so it is reported and its field is left alone.
  n->samplerState->fields[12] = 1;
  n->samplerState->fields[13] = 3;
  n->samplerState->fields[14] = 2;
  // The predicate condition shares word 2 with the offsets, so the checks below also show that
  // writing one keeps the other.
  n->predicate = 3;
  EncodeTextureFetch(n, stream_, stream_.Instruction(0), &compiler_);
  const uint8_t* w = stream_.Instruction(0);
  EXPECT_EQ(ReadField(w, FetchField::kOffsetX), 1u);
  EXPECT_EQ(ReadField(w, FetchField::kOffsetY), 0x11u);
  InstructionStream fresh(1);
  // Matched nothing: left as the fresh instruction had it.
  EXPECT_EQ(ReadField(w, FetchField::kOffsetZ),
            ReadField(fresh.Instruction(0), FetchField::kOffsetZ));
  EXPECT_EQ(ReadField(w, FetchField::kPredicated), 1u);
  EXPECT_EQ(ReadField(w, FetchField::kPredicateCondition), 1u);
  EXPECT_EQ(reports_.Lines(), std::vector<int>{3061});
}

// Seeded nodes read back field by field.
TEST_F(EncoderTest, SeededNodesReadBackThroughTheFieldTable) {
  // A fixed seed makes each run draw the same nodes, so a failure can be repeated. The checks are
  // fatal, which ends the test at the first bad node.
  std::mt19937 random(33);
  for (int k = 0; k < 1000; ++k) {
    InstructionStream one(1);
    const uint32_t a = random() % 60, b = random() % 60, c = random() % 60, d = random() % 60;
    IrInstruction* n = Node(2,
                            {Producer(static_cast<int32_t>(a)), Producer(static_cast<int32_t>(b)),
                             Producer(static_cast<int32_t>(c))},
                            static_cast<int32_t>(d));
    for (uint32_t slot = 1; slot <= 3; ++slot) {
      for (uint32_t comp = 0; comp < 4; ++comp) n->selectors[slot][comp] = random() % 4;
      n->negate[slot] = random() % 2;
    }
    n->saturate = random() % 2;
    EncodeAluInstruction(n, one, one.Instruction(0));
    const uint8_t* w = one.Instruction(0);
    ASSERT_EQ(ReadField(w, AluField::kSourceARegister), a);
    ASSERT_EQ(ReadField(w, AluField::kSourceBRegister), b);
    ASSERT_EQ(ReadField(w, AluField::kSourceCRegister), c);
    ASSERT_EQ(ReadField(w, AluField::kVectorDestination), d);
    ASSERT_EQ(ReadField(w, AluField::kSourceASwizzle), SwizzleByte(n, 1));
    ASSERT_EQ(ReadField(w, AluField::kSourceCSwizzle), SwizzleByte(n, 3));
    // The mask holds A in bit 2, B in bit 1 and C in bit 0: with A and C negated it reads 4 + 1 =
    // 5.
    ASSERT_EQ(ReadField(w, AluField::kNegateMask),
              4u * n->negate[1] + 2u * n->negate[2] + n->negate[3]);
    ASSERT_EQ(ReadField(w, AluField::kVectorClamp), n->saturate);
  }
  for (int k = 0; k < 1000; ++k) {
    InstructionStream one(1);
    IrInstruction* n = CreateInstruction(op::kFirstSampledFetch, &compiler_);
    n->producers[1] = Producer(static_cast<int32_t>(random() % 64));
    n->registerNumbers[0] = static_cast<int32_t>(random() % 64);
    // Stops before field 12, since the offsets start there and values that match no constant would
    // be reported. Values up to 7 are wider than some fields, so the checks mask them: a 6 in the
    // two-bit filter field reads back as 2.
    for (uint32_t f = 0; f < 12; ++f)
      n->samplerState->fields[f] = static_cast<uint16_t>(random() % 8);
    EncodeTextureFetch(n, one, one.Instruction(0), &compiler_);
    const uint8_t* w = one.Instruction(0);
    ASSERT_EQ(ReadField(w, FetchField::kSourceRegister),
              static_cast<uint32_t>(n->producers[1]->registerNumbers[0]));
    ASSERT_EQ(ReadField(w, FetchField::kDestinationRegister),
              static_cast<uint32_t>(n->registerNumbers[0]));
    ASSERT_EQ(ReadField(w, FetchField::kMagFilter), n->samplerState->fields[0] & 3u);
    ASSERT_EQ(ReadField(w, FetchField::kAnisotropicFilter), n->samplerState->fields[3] & 7u);
    ASSERT_EQ(ReadField(w, FetchField::kRegisterLod), n->samplerState->fields[8] & 3u);
    ASSERT_EQ(ReadField(w, FetchField::kSampleLocation), n->samplerState->fields[9] & 1u);
  }
}

}  // namespace
}  // namespace game::auxlib
