// The shader set's containers and slot creation on a recording device.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "game/foundation/display_targets.h"
#include "game/render/shader_slots.h"
#include "game/shaders/container_encoder.h"
#include "game/shaders/shader_set.h"
#include "game/shaders/slot_tables.h"
#include "runtime/gpu/call_log.h"
#include "runtime/gpu/d3d_api.h"
#include "runtime/memory/endian.h"

namespace game::shaders {
namespace {

namespace gpu = loom::gpu;
using loom::memory::ReadBE16;
using loom::memory::ReadBE32;

// Sizes the buffer with ContainerSize before encoding, so the encoder is given exactly the room
// the table asks for. A refusal is recorded as a non-fatal failure and the bytes are still
// returned, so the calling test runs on.
std::vector<uint8_t> Encode(const StageTable& stage, gpu::ShaderStage which) {
  std::vector<uint8_t> bytes(ContainerSize(stage));
  EXPECT_TRUE(EncodeContainer(stage, which, bytes));
  return bytes;
}

// Looks a table up by its slot field, because ids are not positions: the cases below run from 0 to
// 27 with no 7. An unknown id fails the test but still returns the first table, which keeps the
// returned reference valid.
const SlotTable& Slot(uint32_t id) {
  for (const SlotTable& t : SlotTables()) {
    if (t.slot == id) return t;
  }
  ADD_FAILURE() << "no slot " << id;
  return SlotTables()[0];
}

// The set's containers as the console's compiler left them: lengths, where the program
// starts, control words, and the pixel descriptor's words 3 and 7.
struct ContainerCase {
  // Lengths and offsets are in bytes, and each total is header plus microcode. ProgramAt is where
  // the program starts inside the microcode: 64 when a literal block is present, 0 when there is
  // none. A psTotal of 0 marks a slot without a pixel stage.
  uint32_t slot;
  uint32_t vsTotal, vsHeader, vsMicrocode, vsProgramAt, vsControl;
  uint32_t psTotal, psHeader, psMicrocode, psProgramAt, psControl, psWord3, psWord7;
};
// Slot 0's vertex row, for example, reads 736 = 360 + 376. Its program starts at 64, which leaves
// 376 - 64 = 312 bytes, or 26 units of 12.
constexpr ContainerCase kContainers[] = {
    {0, 736, 360, 376, 64, 0x00410003, 1492, 852, 640, 64, 0x10000900, 0x4, 0x1},
    {1, 828, 404, 424, 64, 0x00510004, 1596, 848, 748, 64, 0x10000B00, 0x4, 0x1},
    {2, 512, 272, 240, 0, 0x00310003, 1172, 640, 532, 64, 0x10000500, 0x4, 0x21},
    {3, 240, 144, 96, 0, 0x00010001, 224, 164, 60, 0, 0x10000000, 0x4, 0x1},
    {4, 240, 144, 96, 0, 0x00010001, 832, 252, 580, 64, 0x10001500, 0x4, 0x1},
    {5, 240, 144, 96, 0, 0x00010001, 968, 304, 664, 64, 0x10000C00, 0x4, 0x1},
    {6, 544, 288, 256, 64, 0x00110001, 1072, 528, 544, 64, 0x10000600, 0x4, 0x1},
    {8, 364, 180, 184, 64, 0x00010001, 592, 252, 340, 64, 0x10000300, 0x4, 0x1},
    {9, 736, 360, 376, 64, 0x00410003, 616, 360, 256, 64, 0x10000400, 0x4, 0x1},
    {10, 392, 212, 180, 0, 0x02110002, 536, 304, 232, 64, 0x10040300, 0x208, 0x1},
    {11, 240, 144, 96, 0, 0x00010001, 852, 240, 612, 0, 0x10000F00, 0x4, 0x1},
    {12, 240, 144, 96, 0, 0x00010001, 888, 476, 412, 64, 0x10000800, 0x4, 0x1},
    {13, 240, 144, 96, 0, 0x00010001, 436, 316, 120, 0, 0x10000200, 0x4, 0x1},
    {14, 240, 144, 96, 0, 0x00010001, 872, 460, 412, 64, 0x10000400, 0x4, 0x1},
    {15, 204, 132, 72, 0, 0x00010000, 0, 0, 0, 0, 0, 0, 0},
    {16, 736, 360, 376, 64, 0x00410003, 1048, 660, 388, 64, 0x10000700, 0x4, 0x1},
    {17, 240, 144, 96, 0, 0x00010001, 428, 208, 220, 64, 0x10000400, 0x4, 0x1},
    {18, 1136, 412, 724, 64, 0x00110009, 236, 176, 60, 0, 0x10000100, 0x8, 0x1},
    {19, 296, 188, 108, 0, 0x00010000, 0, 0, 0, 0, 0, 0, 0},
    {20, 360, 204, 156, 0, 0x02010002, 324, 164, 160, 64, 0x10040100, 0x100, 0x1},
    {21, 684, 380, 304, 64, 0x00110003, 388, 216, 172, 64, 0x10000100, 0x0, 0x1},
    {22, 408, 252, 156, 0, 0x00110002, 388, 216, 172, 64, 0x10000100, 0x0, 0x1},
    {23, 276, 156, 120, 0, 0x00110001, 376, 168, 208, 64, 0x10000100, 0x4, 0x1},
    {24, 240, 144, 96, 0, 0x00010001, 408, 248, 160, 64, 0x10000000, 0x4, 0x1},
    {25, 240, 144, 96, 0, 0x00010001, 432, 212, 220, 64, 0x10000100, 0x4, 0x1},
    {26, 276, 156, 120, 0, 0x00110002, 236, 176, 60, 0, 0x10000100, 0x8, 0x1},
    {27, 288, 180, 108, 0, 0x00010000, 260, 160, 100, 64, 0x10000000, 0x0, 0x1},
};

// Checks one container's layout; returns it for further looks.
void ExpectLayout(const std::vector<uint8_t>& c, uint32_t total, uint32_t header,
                  uint32_t microcode, uint32_t programAt, uint32_t control, bool vertex,
                  const std::string& what) {
  // The size is asserted before anything else because the reads below index the bytes without
  // checking bounds. A fatal failure here leaves this helper, not the test that called it.
  ASSERT_EQ(c.size(), total) << what;
  EXPECT_EQ(ReadBE32(&c[0]), vertex ? 0x102A1101u : 0x102A1100u) << what;
  EXPECT_EQ(ReadBE32(&c[4]), header) << what;
  EXPECT_EQ(ReadBE32(&c[8]), microcode) << what;
  EXPECT_EQ(ReadBE32(&c[0x10]), 0x24u) << what;
  const uint32_t literal = ReadBE32(&c[0x14]);
  // An offset of 0 means there is no literal block. The block has to be present exactly when the
  // program starts at 64, so a stray block fails just as a missing one does.
  EXPECT_EQ(literal != 0, programAt == 64) << what;
  const uint32_t descriptor = ReadBE32(&c[0x18]);
  EXPECT_EQ(ReadBE32(&c[0x20]), 0u) << what;
  // The blocks follow each other without gaps.
  const uint32_t tableEnd = 0x28 + ReadBE32(&c[0x24]);
  // The constant table starts at 0x28, right after the word at 0x24 that holds its size. Whatever
  // follows it must begin at its end: the literal block if there is one, otherwise the descriptor.
  EXPECT_EQ(literal != 0 ? literal : descriptor, tableEnd) << what;
  if (literal != 0) {
    EXPECT_EQ(descriptor, literal + 40) << what;
    // The low half is 16, which as 32-bit words makes the 64 bytes that stand before the program.
    // The high half depends on the stage, with the pixel value 256 above the vertex one.
    EXPECT_EQ(ReadBE32(&c[literal + 20]), ((vertex ? 252u : 508u) << 16) | 16u) << what;
  }
  EXPECT_EQ(ReadBE32(&c[descriptor]), programAt) << what;
  // The descriptor's second word counts the bytes from the program's start to the end of the
  // microcode, so the literals before it are left out. The next check needs that length to be a
  // whole number of 12-byte units.
  EXPECT_EQ(ReadBE32(&c[descriptor + 4]), microcode - programAt) << what;
  EXPECT_EQ((microcode - programAt) % 12, 0u) << what;
  EXPECT_EQ(ReadBE32(&c[descriptor + 8]), control) << what;
  // The constant table: sorted names, 0xAB padding, the strings at the end.
  const uint8_t* table = &c[0x28];
  const uint32_t count = ReadBE32(table + 12);
  std::string previous;
  for (uint32_t i = 0; i < count; ++i) {
    // Entries are 20 bytes each and start 28 bytes into the table. The offsets they hold, for the
    // name and the type record, count from the table's start and not from the container's.
    const uint8_t* entry = table + 28 + i * 20;
    const std::string name(reinterpret_cast<const char*>(table + ReadBE32(entry)));
    // The comparison is strict and starts from an empty string, so a duplicate or empty name fails
    // as well as one out of order.
    EXPECT_LT(previous, name) << what;
    previous = name;
    EXPECT_EQ(ReadBE32(entry + 12) % 4, 0u) << what << " " << name;
    EXPECT_EQ(ReadBE32(entry + 16), 0u) << what;
  }
  EXPECT_STREQ(reinterpret_cast<const char*>(table + ReadBE32(table + 24)),
               vertex ? "vs_3_0" : "ps_3_0")
      << what;
  const uint32_t creator = ReadBE32(table + 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(table + creator), "2.0.5426.0") << what;
  // The creator string is 10 characters and a terminator, so padding may begin 11 bytes after its
  // start. As tableEnd counts from the container's start, 0x28 is taken off to compare it with a
  // table offset. With no padding the loop does not run.
  for (uint32_t at = creator + 11; at < tableEnd - 0x28; ++at) {
    EXPECT_EQ(table[at], 0xAB) << what;
  }
  // The device reads it and finds the host program.
  std::string why;
  const auto parsed = gpu::ParseShaderContainer(c, &why);
  ASSERT_TRUE(parsed.has_value()) << what << ": " << why;
  EXPECT_EQ(parsed->headerSize, header);
}

TEST(ShaderContainers, EveryContainerHasItsLengthsAndControlWords) {
  // Equal counts, together with the distinct ids in the cases, mean that no slot's table goes
  // unchecked once every lookup succeeds.
  ASSERT_EQ(SlotTables().size(), std::size(kContainers));
  for (const ContainerCase& k : kContainers) {
    const SlotTable& slot = Slot(k.slot);
    const std::string name = "slot " + std::to_string(k.slot);
    const auto vs = Encode(*slot.vertex, gpu::ShaderStage::kVertex);
    ExpectLayout(vs, k.vsTotal, k.vsHeader, k.vsMicrocode, k.vsProgramAt, k.vsControl, true,
                 name + " vertex");
    // Slots 15 and 19 have a vertex stage only. Their pixel pointer must be null, and the case
    // ends here because there is nothing to encode.
    if (k.psTotal == 0) {
      EXPECT_EQ(slot.pixel, nullptr) << name;
      continue;
    }
    ASSERT_NE(slot.pixel, nullptr) << name;
    const auto ps = Encode(*slot.pixel, gpu::ShaderStage::kPixel);
    ExpectLayout(ps, k.psTotal, k.psHeader, k.psMicrocode, k.psProgramAt, k.psControl, false,
                 name + " pixel");
    const uint32_t descriptor = ReadBE32(&ps[0x18]);
    // Words are counted from 0 at the descriptor's start, so word 3 lies at byte 12 and word 7 at
    // byte 28.
    EXPECT_EQ(ReadBE32(&ps[descriptor + 12]), k.psWord3) << name;
    EXPECT_EQ(ReadBE32(&ps[descriptor + 28]), k.psWord7) << name;
  }
}

TEST(ShaderContainers, SharedProgramsAndLayoutsAreByteEqual) {
  // Both helpers encode afresh and compare bytes, so slots match by content whether or not they
  // point at the same stage table. The pixel helper dereferences its table and must not be given
  // slot 15 or 19.
  auto vertexOf = [](uint32_t s) { return Encode(*Slot(s).vertex, gpu::ShaderStage::kVertex); };
  auto pixelOf = [](uint32_t s) { return Encode(*Slot(s).pixel, gpu::ShaderStage::kPixel); };
  // Copies the element array as raw memory, end marker included, so two layouts of different
  // length compare unequal too.
  auto elementsOf = [](uint32_t s) {
    const auto e = Slot(s).elements;
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(e.data()),
                                reinterpret_cast<const uint8_t*>(e.data() + e.size()));
  };
  // Slots in one of these groups share both the vertex program and the vertex layout. The
  // layout-only groups further down promise nothing about the programs.
  const std::vector<std::vector<uint32_t>> vertexGroups = {{0, 9, 16},
                                                           {3, 4, 5, 11, 12, 13, 14, 17, 24, 25}};
  for (const auto& group : vertexGroups) {
    for (uint32_t s : group) EXPECT_EQ(vertexOf(s), vertexOf(group[0])) << "slot " << s;
    for (uint32_t s : group) EXPECT_EQ(elementsOf(s), elementsOf(group[0])) << "slot " << s;
  }
  EXPECT_EQ(pixelOf(18), pixelOf(26));
  EXPECT_EQ(pixelOf(21), pixelOf(22));
  for (const auto& group :
       std::vector<std::vector<uint32_t>>{{0, 1, 2, 9, 16, 19}, {6, 27}, {21, 22}}) {
    for (uint32_t s : group) EXPECT_EQ(elementsOf(s), elementsOf(group[0])) << "slot " << s;
  }
  // Slots 0 and 2 have the same layout but different programs, 736 and 512 bytes long. This shows
  // that an equal layout does not imply an equal program.
  EXPECT_NE(vertexOf(0), vertexOf(2));
}

TEST(ShaderContainers, EachStrideEndsAtTheLastElement) {
  for (const SlotTable& slot : SlotTables()) {
    uint32_t end = 0;
    for (const gpu::D3DVertexElement& e : slot.elements) {
      if (e.stream == gpu::kEndStream) break;
      EXPECT_EQ(e.stream, 0u);
      // Taking the maximum makes the result independent of the order of the elements. An element
      // at offset 12 that is 8 bytes long, for instance, puts the end at 20 or later. The end
      // marker breaks the loop first, so its own fields do not count.
      end = std::max(end, e.offset + gpu::ElementTypeSize(e.type));
    }
    EXPECT_EQ(slot.stride, end) << "slot " << slot.slot;
    EXPECT_EQ(slot.elements.back().stream, gpu::kEndStream) << "slot " << slot.slot;
  }
}

TEST(ShaderContainers, TheScenePixelTableSharesTypeRecords) {
  const auto ps = Encode(*Slot(SHADER_SCENE).pixel, gpu::ShaderStage::kPixel);
  const uint8_t* table = &ps[0x28];
  // Maps each constant's name to the offset of its type record. Equal offsets mean that two
  // constants share one record, which is stronger than two records with equal contents.
  std::map<std::string, uint32_t> typeOf;
  for (uint32_t i = 0; i < ReadBE32(table + 12); ++i) {
    const uint8_t* entry = table + 28 + i * 20;
    typeOf[reinterpret_cast<const char*>(table + ReadBE32(entry))] = ReadBE32(entry + 12);
  }
  EXPECT_EQ(typeOf["cameraPosition"], typeOf["baseColour"]);
  EXPECT_EQ(typeOf["texDiffuse"], typeOf["texWindow"]);
  EXPECT_NE(typeOf["upLightY"], typeOf["baseColour"]);
  const uint8_t* samplerType = table + typeOf["texReflection"];
  EXPECT_EQ(ReadBE16(samplerType), 4u);
  EXPECT_EQ(ReadBE16(samplerType + 2), 12u);
}

// Each constant's entry names its register set, first register and register count as the
// stage's table gives them, and its type record holds the table's type.
TEST(ShaderContainers, EachConstantsEntryGivesItsRegisters) {
  // Counts the constants compared, so the test cannot pass merely because the tables were empty.
  size_t checked = 0;
  for (const SlotTable& slot : SlotTables()) {
    for (const auto& [stage, which] : {std::pair{slot.vertex, gpu::ShaderStage::kVertex},
                                       std::pair{slot.pixel, gpu::ShaderStage::kPixel}}) {
      if (stage == nullptr) continue;
      const auto c = Encode(*stage, which);
      const uint8_t* table = &c[0x28];
      ASSERT_EQ(ReadBE32(table + 12), stage->constants.size()) << "slot " << slot.slot;
      for (uint32_t i = 0; i < stage->constants.size(); ++i) {
        const uint8_t* entry = table + 28 + i * 20;
        const std::string name(reinterpret_cast<const char*>(table + ReadBE32(entry)));
        const Constant* constant = nullptr;
        // The container sorts its entries by name and the stage's table need not, so the two are
        // matched by name and not by index.
        for (const Constant& k : stage->constants) {
          if (name == k.name) constant = &k;
        }
        ASSERT_NE(constant, nullptr) << "slot " << slot.slot << " " << name;
        const std::string what = "slot " + std::to_string(slot.slot) + " " + name;
        EXPECT_EQ(ReadBE16(entry + 4), static_cast<uint16_t>(constant->set)) << what;
        EXPECT_EQ(ReadBE16(entry + 6), constant->first) << what;
        EXPECT_EQ(ReadBE16(entry + 8), constant->count) << what;
        // The type record is a run of big-endian 16-bit fields in the order checked here: class,
        // type, rows, columns, elements.
        const uint8_t* type = table + ReadBE32(entry + 12);
        EXPECT_EQ(ReadBE16(type), constant->type.typeClass) << what;
        EXPECT_EQ(ReadBE16(type + 2), constant->type.type) << what;
        EXPECT_EQ(ReadBE16(type + 4), constant->type.rows) << what;
        EXPECT_EQ(ReadBE16(type + 6), constant->type.columns) << what;
        EXPECT_EQ(ReadBE16(type + 8), constant->type.elements) << what;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 50u);
}

TEST(ShaderContainers, ATableThatDoesNotFillItsHeaderPartIsRefused) {
  // Works on a copy so that the shared table stays as it is for other tests. The buffer is sized
  // from the altered copy, which leaves the header mismatch, not a short buffer, as the reason for
  // refusal.
  StageTable wrong = *Slot(SHADER_COPY).pixel;
  wrong.headerPart += 4;
  std::vector<uint8_t> bytes(ContainerSize(wrong));
  EXPECT_FALSE(EncodeContainer(wrong, gpu::ShaderStage::kPixel, bytes));
  // Here the table is right and the buffer is too short: 10 bytes, while the smallest container
  // listed above takes 204.
  std::vector<uint8_t> small(10);
  EXPECT_FALSE(EncodeContainer(*Slot(SHADER_COPY).pixel, gpu::ShaderStage::kPixel, small));
}

class ShaderSetTest : public ::testing::Test {
 protected:
  // CreateShaderSet takes no argument and works on the device published in Display(), so the
  // device has to be set there before the call.
  void SetUp() override {
    device_ = gpu::CreateDevice({});
    Display().device = device_.get();
  }
  // The slots and Display() are global and would carry over into the next test. They are reset
  // while device_ still exists, since the fixture destroys that member after TearDown.
  void TearDown() override {
    ShaderSlots() = {};
    Display() = DisplayTargets{};
  }
  std::unique_ptr<gpu::D3DDevice> device_;
};

TEST_F(ShaderSetTest, EverySlotButSevenIsCreatedAndLinked) {
  CreateShaderSet();
  for (uint32_t s = 0; s < kShaderSlotCount; ++s) {
    const ShaderSlot& slot = ShaderSlots()[s];
    if (s == 7) {
      EXPECT_EQ(slot.declaration, nullptr);
      EXPECT_EQ(slot.vertexShader, nullptr);
      EXPECT_EQ(slot.pixelShader, nullptr);
      continue;
    }
    EXPECT_NE(slot.declaration, nullptr) << s;
    EXPECT_NE(slot.vertexShader, nullptr) << s;
    // Comparing the two conditions checks both directions: slots 15 and 19 must have no pixel
    // shader, and the other created slots must have one.
    EXPECT_EQ(slot.pixelShader == nullptr, s == 15 || s == 19) << s;
  }
  // One program, three objects.
  EXPECT_NE(ShaderSlots()[0].vertexShader, ShaderSlots()[9].vertexShader);
  EXPECT_NE(ShaderSlots()[9].vertexShader, ShaderSlots()[16].vertexShader);
  // Binding a vertex-only slot clears the pixel shader.
  BindShaderSlot(SHADER_SCENE);
  // The scene slot is bound first so that a pixel shader is in place. Without that step, the null
  // found below could simply be the device's initial state.
  BindShaderSlot(SHADER_SHADOW_CASTER);
  EXPECT_EQ(device_->state().pixelShader, nullptr);
  EXPECT_EQ(device_->state().vertexShader, ShaderSlots()[19].vertexShader);
}

TEST_F(ShaderSetTest, ARefusedCreateLeavesTheSlotsLaterHandlesNullAndGoesOn) {
  struct Case {
    const char* name;
    gpu::CallId call;
    uint32_t skip;  // creates of that call that succeed first
    uint32_t slot;
    // Which handles the slot should hold afterwards. A slot's creates run in the order
    // declaration, vertex shader, pixel shader, so a refused one leaves itself and those after it
    // null.
    bool declaration, vertexShader, pixelShader;
  };
  // A skip of 14 reaches slot 15 because slots 0 to 14 without 7 make fourteen creates of each
  // kind. That count depends on every slot making its own objects even where programs are shared.
  const Case cases[] = {
      {"first declaration", gpu::CallId::kCreateVertexDeclaration, 0, 0, false, false, false},
      {"first vertex shader", gpu::CallId::kCreateVertexShader, 0, 0, true, false, false},
      {"first pixel shader", gpu::CallId::kCreatePixelShader, 0, 0, true, true, false},
      // Slot 15 is the fifteenth slot created.
      {"vertex-only declaration", gpu::CallId::kCreateVertexDeclaration, 14, 15, false, false,
       false},
      {"vertex-only shader", gpu::CallId::kCreateVertexShader, 14, 15, true, false, false},
  };
  for (const Case& c : cases) {
    // Each case gets a new device, so neither the planted failure nor the number of creates
    // carries over. The TearDown at the end of the case empties the slots, so a handle from one
    // case cannot satisfy the next.
    SetUp();
    device_->PlantFailure(c.call, c.skip);
    CreateShaderSet();
    const ShaderSlot& slot = ShaderSlots()[c.slot];
    EXPECT_EQ(slot.declaration != nullptr, c.declaration) << c.name;
    EXPECT_EQ(slot.vertexShader != nullptr, c.vertexShader) << c.name;
    EXPECT_EQ(slot.pixelShader != nullptr, c.pixelShader) << c.name;
    // The failure must cost one slot and no more. The neighbour looked at is slot 1 or slot 16,
    // never the empty slot 7.
    EXPECT_NE(ShaderSlots()[c.slot + 1].vertexShader, nullptr) << c.name;
    TearDown();
  }
}

}  // namespace
}  // namespace game::shaders
