/*
 * Checks how module data moves between a console memory image and host structures, first with a
 * small private manifest and then with the game's own. A typical test builds a MappedImage, which
 * writes a manifest's synthetic values into console memory, alters a few bytes, loads the image
 * and compares fields, status or problem text. The ModuleDataForms tests fill local CheckData
 * blocks through LoadChecks, whereas the ModuleDataManifest tests that load go through
 * LoadFromImage or LoadSynthetic into the block behind Data(). That block outlives a test, so a
 * test must load it before reading it.
 */
#include "game/module_data.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "game/module_data/load.h"
#include "runtime/memory/memory.h"
#include "tests/support/log_capture.h"

namespace game::md {
namespace {

// A record whose host layout has padding the image does not.
struct CheckRecord {
  uint8_t tag = 0;
  uint32_t count = 0;
  std::array<int16_t, 2> pair{};
  float scale = 0.0f;
};
// The order given here is the order of the bytes in the image, so moving a field in this list
// changes what is read even when the struct stays the same.
constexpr auto ConsoleFields(std::type_identity<CheckRecord>) {
  return Fields(&CheckRecord::tag, &CheckRecord::count, &CheckRecord::pair, &CheckRecord::scale);
}
// The packed size is 1 + 4 + 2 * 2 + 4 = 13 bytes. The host struct is larger where uint32_t needs
// four-byte alignment, so sizeof cannot stand in for it.
static_assert(ConsoleSize<CheckRecord>() == 13);

// The mechanism's own manifest (tests/game/module_data/), kept out of the game's block.
struct CheckData {
#define FWK_MD_LIST "tests/game/module_data/manifest.inc"
#include "game/module_data/declare.inc"
#undef FWK_MD_LIST
};

namespace check_manifest {
// The list that declared CheckData's members now yields the manifest describing them. Both
// includes must name the same list, or entries and members would no longer match.
#define FWK_MD_LIST "tests/game/module_data/manifest.inc"
#define FWK_MD_DATA CheckData
#include "game/module_data/define.inc"
#undef FWK_MD_DATA
#undef FWK_MD_LIST
}  // namespace check_manifest

const Manifest<CheckData>& Checks() { return check_manifest::kManifest; }

enum class Marker { kWritten, kAbsent };

// A console address space holding the synthetic value of every entry of a manifest, as the
// builder lays them out, with the pages in [skipBegin, skipEnd) left unmapped.
class MappedImage {
 public:
  // Maps the image, encodes the entries into it, then writes the marker. A skipped range must
  // leave the marker's page mapped when the marker is to be written, as that copy has no mapping
  // test of its own.
  template <typename Data>
  explicit MappedImage(const Manifest<Data>& manifest, Marker marker = Marker::kWritten,
                       uint32_t skipBegin = 0, uint32_t skipEnd = 0) {
    auto commit = [&](uint32_t begin, uint32_t end) {
      // A skip range that starts at the image's base makes the lower part empty; it is passed over
      // instead of committing zero bytes.
      if (end > begin) {
        EXPECT_TRUE(memory_.Commit(begin, end - begin, loom::memory::Protect::kReadWrite));
      }
    };
    if (skipEnd > skipBegin) {
      commit(kImageBase, skipBegin);
      commit(skipEnd, kImageBase + kImageSize);
    } else {
      commit(kImageBase, kImageBase + kImageSize);
    }
    for (const Entry<Data>& entry : manifest.entries) {
      // An entry that touches the skipped pages is left out, because there is no memory to copy it
      // into. The whole size is tested, not just the first byte.
      if (memory_.IsMapped(entry.address, entry.size)) {
        const std::vector<uint8_t> bytes = EntryBytes(entry, manifest.synthetic());
        std::memcpy(memory_.Translate(entry.address), bytes.data(), bytes.size());
      }
    }
    if (marker == Marker::kWritten) {
      std::memcpy(memory_.Translate(kSyntheticMarkerAddress), kSyntheticMarker.data(),
                  kSyntheticMarkerSize);
    }
  }
  loom::memory::Memory& memory() { return memory_; }

 private:
  loom::memory::Memory memory_;
};

// Hands the status back unchecked so that tests can expect failures too; problem may stay null
// when only the status matters.
loom::Status LoadChecks(const loom::memory::Memory& memory, CheckData& data,
                        std::string* problem = nullptr) {
  return LoadManifest(Checks(), memory, data, problem);
}

TEST(ModuleDataForms, ValuesAreReadInConsoleOrder) {
  MappedImage image(Checks());
  const loom::memory::Memory& memory = image.memory();
  // Raw bytes are compared here, so this check does not depend on Read32 getting the byte order
  // right.
  EXPECT_EQ(std::memcmp(memory.Translate(0x82000404), "\xC0\xDE\x12\x34", 4), 0);  // kCheckWord
  // 0.15625 is 1.25 * 2^-3: the exponent field is 127 - 3 = 124 and the fraction .25, which gives
  // 3E200000.
  EXPECT_EQ(memory.Read32(0x8200040C), 0x3E200000u);                               // 0.15625f
  // -2.75 is -1.375 * 2^1: the sign and the exponent 1023 + 1 give C00, and the fraction .375
  // gives the 6.
  EXPECT_EQ(memory.Read64(0x82000410), 0xC006000000000000u);                       // -2.75
  EXPECT_EQ(memory.Read16(0x8200042C), u'w');
  EXPECT_EQ(memory.Read16(0x8200042C + 8), 0x00E9u);
  // The record's fields back to back, without the host's padding after the tag.
  const uint8_t record[13] = {0x7A, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFE,
                              0x00, 0x03, 0x3F, 0x00, 0x00, 0x00};
  // In order: tag 7A, count 01020304, the pair as FFFE and 0003 for -2 and 3, and 3F000000 for
  // 0.5f.
  EXPECT_EQ(std::memcmp(memory.Translate(0x82000440), record, sizeof(record)), 0);
  // The synthetic pointer table points at its family's items.
  EXPECT_EQ(memory.Read32(0x821A0000), 0x82000460u);
  // Slot 2 is 2 * 4 bytes into the table. Its target is far from slot 0's, so the items of a
  // family need not lie side by side.
  EXPECT_EQ(memory.Read32(0x821A0008), 0x82197018u);

  CheckData data;
  ASSERT_EQ(LoadChecks(memory, data), loom::status::kSuccess);
  EXPECT_EQ(data.kCheckByte, 0xA5);
  EXPECT_EQ(data.kCheckHalf, 0xBEEF);
  EXPECT_EQ(data.kCheckWord, 0xC0DE1234u);
  EXPECT_EQ(data.kCheckWordAgain, 0xC0DE1234u);
  EXPECT_EQ(data.kCheckSigned, -123456);
  EXPECT_EQ(data.kCheckFloat, 0.15625f);
  EXPECT_EQ(data.kCheckDouble, -2.75);
  EXPECT_EQ(data.kCheckTable, (std::array<uint16_t, 4>{0x1101, 0x2202, 0x3303, 0}));
  EXPECT_EQ(data.kCheckText, "check text");
  EXPECT_EQ(data.kCheckWideText, u"wide\u00E9");
  EXPECT_EQ(data.checkRecord.tag, 0x7A);
  EXPECT_EQ(data.checkRecord.count, 0x01020304u);
  EXPECT_EQ(data.checkRecord.pair, (std::array<int16_t, 2>{-2, 3}));
  EXPECT_EQ(data.checkRecord.scale, 0.5f);
  EXPECT_EQ(data.kCheckNames, (std::array<std::string, 3>{"alpha", "beta", "gamma"}));
  EXPECT_EQ(data.checkLevels, (std::array<float, 2>{0.25f, 0.75f}));
  EXPECT_EQ(data.checkRecords[1].count, 20u);
  ASSERT_EQ(data.checkNameTable.size(), 3u);
  // The load follows the pointers, so the table's elements compare as text and not as addresses.
  EXPECT_EQ(data.checkNameTable[0], "alpha");
  EXPECT_EQ(data.checkNameTable[2], "gamma");
}

TEST(ModuleDataForms, TextEndsAtItsTerminatorOrItsCapacity) {
  MappedImage image(Checks());
  const Entry<CheckData>& text = *Checks().Find("kCheckText");
  const Entry<CheckData>& wide = *Checks().Find("kCheckWideText");
  uint8_t* bytes = image.memory().Translate(text.address);
  // The zero at index 2 must end the text although letters follow it. The literal supplies 13
  // bytes with its own ending zero, so the entry's capacity may not exceed that.
  std::memcpy(bytes, "ab\0cdefghijk", text.size);
  CheckData data;
  ASSERT_EQ(LoadChecks(image.memory(), data), loom::status::kSuccess);
  EXPECT_EQ(data.kCheckText, "ab");

  std::memset(bytes, 'x', text.size);  // no terminator: the whole capacity, nothing after it
  // The size is in bytes and a character takes two, hence the step of 2 here and the wide.size / 2
  // characters expected below.
  for (uint32_t i = 0; i < wide.size; i += 2) {
    image.memory().Write16(wide.address + i, u'y');
  }
  // Loading into the same block again also shows that the earlier "ab" is replaced and not added
  // to.
  ASSERT_EQ(LoadChecks(image.memory(), data), loom::status::kSuccess);
  EXPECT_EQ(data.kCheckText, std::string(text.size, 'x'));
  EXPECT_EQ(data.kCheckWideText, std::u16string(wide.size / 2, u'y'));
}

TEST(ModuleDataForms, AnEntryOutsideTheMappedImageIsNamedAndNothingChanges) {
  // Leaves out the first page, which holds kCheckByte.
  MappedImage image(Checks(), Marker::kWritten, kImageBase,
                    kImageBase + loom::memory::Memory::kPageSize);
  CheckData data = Checks().synthetic();
  // A value unlike the synthetic "check text" makes a partly applied load visible: had the text
  // been stored before the failure, "kept" would be gone.
  data.kCheckText = "kept";
  std::string problem;
  EXPECT_EQ(LoadChecks(image.memory(), data, &problem), loom::status::kInvalidAddress);
  EXPECT_NE(problem.find("kCheckByte at 82000400"), std::string::npos) << problem;
  EXPECT_EQ(data.kCheckText, "kept");
}

TEST(ModuleDataForms, MemoryThatMayNotBeReadCountsAsMissing) {
  MappedImage image(Checks());
  loom::memory::Memory& memory = image.memory();
  ASSERT_TRUE(memory.Decommit(kImageBase));
  // A page committed with kNone exists but cannot be read. The load must report it as it does an
  // unmapped page, and not touch it and fault.
  ASSERT_TRUE(
      memory.Commit(kImageBase, loom::memory::Memory::kPageSize, loom::memory::Protect::kNone));
  ASSERT_TRUE(memory.Commit(kImageBase + loom::memory::Memory::kPageSize,
                            kImageSize - loom::memory::Memory::kPageSize,
                            loom::memory::Protect::kRead));
  CheckData data;
  EXPECT_EQ(LoadChecks(memory, data), loom::status::kInvalidAddress);
}

TEST(ModuleDataForms, APointerTableReadsTheTextItsPointersPointAt) {
  MappedImage image(Checks());
  loom::memory::Memory& memory = image.memory();
  // checkNameTable starts at 821A0000 with four bytes per pointer, so slot 2 is 8 bytes in.
  const uint32_t slot2 = 0x821A0008;
  memory.Write32(slot2, Checks().Find("kCheckText")->address);  // any text of the module
  CheckData data;
  ASSERT_EQ(LoadChecks(memory, data), loom::status::kSuccess);
  EXPECT_EQ(data.checkNameTable[2], "check text");
  // The table keeps the console address beside the text it leads to.
  EXPECT_EQ(data.checkNameTable.pointers[2], 0x82000420u);

  // The last four bytes of the image become "xxxx" (78 is 'x'), so a text starting there meets no
  // zero before the image ends.
  constexpr uint32_t kLastBytes = kImageBase + kImageSize - 4;
  memory.Write32(kLastBytes, 0x78787878);  // text that runs to the end of the image
  struct Case {
    const char* what;
    uint32_t pointer;
  };
  // The pointers fail for different reasons, yet must give the same status and name the slot. The
  // address just past the last byte is the lowest one above the image, so it tests the upper bound
  // exactly.
  for (const Case& c : {Case{"null", 0}, Case{"below the image", kImageBase - 16},
                        Case{"past the image", kImageBase + kImageSize},
                        Case{"no terminator before the image ends", kLastBytes}}) {
    SCOPED_TRACE(c.what);
    memory.Write32(slot2, c.pointer);
    // Starting from the synthetic block puts "gamma" in the slot, which must survive the refused
    // load.
    CheckData kept = Checks().synthetic();
    std::string problem;
    EXPECT_EQ(LoadChecks(memory, kept, &problem), loom::status::kInvalidAddress);
    EXPECT_NE(problem.find("checkNameTable[2]"), std::string::npos) << problem;
    EXPECT_EQ(kept.checkNameTable[2], "gamma");
  }
}

TEST(ModuleDataForms, StandInsAreReadOnlyFromTheSyntheticModule) {
  const uint32_t standIn = Checks().Find("checkStandIn")->address;
  const uint32_t word = Checks().Find("kCheckWord")->address;
  for (const Marker marker : {Marker::kWritten, Marker::kAbsent}) {
    const bool synthetic = marker == Marker::kWritten;
    SCOPED_TRACE(synthetic ? "synthetic module" : "real module");
    MappedImage image(Checks(), marker);
    // The clearing below stops at the marker's address, so a marker that was written stays in
    // place and tells the two runs apart.
    loom::memory::Memory& memory = image.memory();
    // A real module has code-page padding where the stand-ins lie.
    std::memset(memory.Translate(kStandInBase), 0, kSyntheticMarkerAddress - kStandInBase);
    memory.Write32(word, 0x600DF00D);  // real data is read in either case

    // The capture must exist before the load, since the warning is logged during it.
    fwk::test::CategoryCapture log("core");
    CheckData data;
    ASSERT_EQ(LoadChecks(memory, data), loom::status::kSuccess);
    EXPECT_EQ(data.kCheckWord, 0x600DF00Du);
    // The memory holds zero in both runs. With the marker, that zero is what the entry reads;
    // without it, the built-in 5CA1AB1E stays.
    EXPECT_EQ(memory.Read32(standIn), 0u);
    EXPECT_EQ(data.checkStandIn, synthetic ? 0u : 0x5CA1AB1Eu);
    EXPECT_EQ(data.kCheckNames[1], synthetic ? "" : "beta");
    EXPECT_EQ(data.checkLevels[1], synthetic ? 0.0f : 0.75f);
    // A family can mix both kinds of item: level 0 comes from the image in both runs, while level
    // 1 depends on the marker.
    EXPECT_EQ(data.checkLevels[0], 0.25f);
    if (synthetic) {
      EXPECT_TRUE(log.Lines().empty());
    } else {
      const std::vector<fwk::test::CapturedLine> lines = log.Lines();
      // One summary line covers the whole load, not one line per entry; its counts add up as 3 + 1
      // = 4.
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, spdlog::level::warn);
      const std::string& text = lines[0].text;
      EXPECT_NE(text.find("4 module data entries"), std::string::npos) << text;
      EXPECT_NE(text.find("(tables 3, values 1)"), std::string::npos) << text;
    }
  }
}

// No image is involved: the table built into the manifest must already agree with its family in
// both text and address. A family item is an entry of its own, found as name[index].
TEST(ModuleDataForms, SyntheticTablePointsAtItsFamily) {
  const CheckData& synthetic = Checks().synthetic();
  for (size_t i = 0; i < synthetic.kCheckNames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(synthetic.checkNameTable[i], synthetic.kCheckNames[i]);
    EXPECT_EQ(synthetic.checkNameTable.pointers[i],
              Checks().Find("kCheckNames[" + std::to_string(i) + "]")->address);
  }
}

TEST(ModuleDataForms, LayoutProblemsNameTheEntries) {
  using E = Entry<CheckData>;
  struct Case {
    const char* what;
    std::vector<E> entries;
    std::vector<FamilyInfo> families;
    std::string expected;
  };
  // "late" runs from 8231FFFE to 82320002, two bytes past the image's end. "first" ends at
  // 82000508, after "second" has begun at 82000504. "wide" reaches 8219FFF4, four bytes beyond the
  // marker's start at 8219FFF0. In the last case the two items meet at 82000508 without
  // overlapping, so the gap in the family's indexes 0 to 2 is the only problem.
  const Case cases[] = {
      {"outside the image",
       {E{"late", "a", kImageBase + kImageSize - 2, 4}},
       {},
       "late at 8231FFFE (4 bytes) lies outside"},
      {"shared bytes",
       {E{"first", "a", 0x82000500, 8}, E{"second", "a", 0x82000504, 4}},
       {},
       "first at 82000500 (8 bytes) and second at 82000504 share bytes"},
      {"over the marker",
       {E{"wide", "a", kSyntheticMarkerAddress - 4, 8}},
       {},
       "wide at 8219FFEC (8 bytes) covers the synthetic module's marker"},
      {"a family item missing",
       {E{"names[0]", "a", 0x82000500, 8}, E{"names[2]", "a", 0x82000508, 8}},
       {FamilyInfo{"names", 3}},
       "family names has no item 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Altering a copy leaves the shared manifest intact for the later cases and for the image
    // below.
    Manifest<CheckData> manifest = Checks();
    manifest.entries = c.entries;
    manifest.families = c.families;
    const std::string problem = ManifestProblem(manifest);
    EXPECT_NE(problem.find(c.expected), std::string::npos) << problem;
    // The image is complete, so the refusal must stem from the manifest itself: kInvalidParameter,
    // not kInvalidAddress.
    MappedImage image(Checks());
    CheckData data;
    EXPECT_EQ(LoadManifest(manifest, image.memory(), data, nullptr),
              loom::status::kInvalidParameter);
  }
  EXPECT_EQ(ManifestProblem(Checks()), "");
}

// The game's own manifest.

TEST(ModuleDataManifest, EntriesLieInsideTheImageAndShareNoBytes) {
  EXPECT_EQ(LayoutProblem(), "");
}

// Two entries with equal bytes could be swapped without a read-back test noticing, so wide values
// must differ. Entries with a natural reason are exempt from the value rules, but their names must
// still be unique.
TEST(ModuleDataManifest, SyntheticValuesAreDistinctAndFlagsStartClear) {
  const Manifest<ModuleData>& manifest = GameManifest();
  std::set<std::string_view> names;
  std::map<std::vector<uint8_t>, std::string_view> values;
  for (const EntryInfo& entry : manifest.entries) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    const std::vector<uint8_t> bytes = SyntheticBytes(entry);
    if (!manifest.NaturalReason(entry.name).empty()) {
      continue;
    }
    if (entry.size >= 4) {
      // emplace leaves an existing key in place and returns its position, so the failure can name
      // both entries.
      const auto [at, added] = values.emplace(bytes, entry.name);
      EXPECT_TRUE(added) << entry.name << " has the same synthetic bytes as " << at->second;
    } else {
      EXPECT_EQ(bytes, std::vector<uint8_t>(entry.size, 0)) << entry.name << " starts set";
    }
  }
  // Aliases go into the same set as the entries, so an alias may repeat neither an entry's name
  // nor another alias.
  for (const AliasInfo& alias : manifest.aliases) {
    EXPECT_TRUE(names.insert(alias.alias).second) << alias.alias;
    EXPECT_NE(FindEntry(alias.name), nullptr) << alias.alias << " names no entry";
  }
  for (const NaturalInfo& natural : manifest.natural) {
    EXPECT_NE(FindEntry(natural.name), nullptr) << natural.name << " names no entry";
  }
}

// The addresses whose value the game's own code or data names (the float pool's constants): the
// synthetic module holds that value there, under whichever name reads it, and exactly one entry
// covers the address.
TEST(ModuleDataManifest, AddressesWithAKnownValueHoldItInTheSyntheticModule) {
  const struct {
    uint32_t address;
    float value;
  } known[] = {
      {0x820006D8, 1.0f},   // the float pool's 1.0: clear depth, full volume
      {0x820006E4, 0.5f},   // the halving factor
      {0x820006E8, 0.0f},   // the shared zero: clear colour, the catalogue's default B
      {0x820006EC, 2.0f},   // the random directions' span
      {0x82000720, 10.0f},  // the pool's 10
      {0x82000D30, 1.5f},   // the pool's 1.5
  };
  for (const auto& entry : known) {
    SCOPED_TRACE(fmt::format("{:08X}", entry.address));
    uint32_t bits = 0;
    // memcpy takes the float's bit pattern, and the shifts below put the high byte first whatever
    // the host's order: 1.5f is 3FC00000, giving 3F C0 00 00.
    std::memcpy(&bits, &entry.value, 4);
    const std::vector<uint8_t> expected = {
        static_cast<uint8_t>(bits >> 24), static_cast<uint8_t>(bits >> 16),
        static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)};
    std::vector<std::string_view> covering;
    for (const EntryInfo& info : Entries()) {
      // The range test also catches an entry that starts lower and merely spans the address; the
      // check of its start then fails.
      if (info.address <= entry.address && entry.address < info.address + info.size) {
        covering.push_back(info.name);
        EXPECT_EQ(info.address, entry.address) << info.name;
        EXPECT_EQ(SyntheticBytes(info), expected) << info.name;
      }
    }
    // None would mean the manifest no longer covers the address, two that entries overlap; the
    // message lists the names found.
    EXPECT_EQ(covering.size(), 1u) << fmt::format("{}", fmt::join(covering, ", "));
  }
  EXPECT_EQ(Synthetic().kSongDefaultB, 0.0f);
  EXPECT_EQ(Synthetic().kDefaultVolume, 1.0f);
}

TEST(ModuleDataManifest, EveryEntryReadBackFromTheImageEqualsItsSyntheticValue) {
  MappedImage image(GameManifest());
  ASSERT_EQ(LoadFromImage(image.memory()), loom::status::kSuccess);
  for (const EntryInfo& entry : Entries()) {
    // Encoding the loaded block back to console bytes lets one comparison serve entries of
    // different types.
    EXPECT_EQ(EntryBytes(entry, Data()), SyntheticBytes(entry)) << entry.name;
  }
  EXPECT_EQ(Data().soundNameTable[84], Synthetic().kSoundNames[84]);
}

// What a real module gives the game: the stand-in range holds padding, the stand-ins keep what
// the game needs (every preset key would otherwise read as "").
TEST(ModuleDataManifest, ARealModuleKeepsTheStandInsBuiltIn) {
  MappedImage image(GameManifest(), Marker::kAbsent);
  std::memset(image.memory().Translate(kStandInBase), 0, kStandInEnd - kStandInBase);
  ASSERT_EQ(LoadFromImage(image.memory()), loom::status::kSuccess);
  EXPECT_EQ(Data().kPresetKeys, Synthetic().kPresetKeys);
  // The literal is needed because the comparison above would also hold if both sides were wrong in
  // the same way.
  EXPECT_EQ(Data().kPresetKeys[0], "Count");
}

TEST(ModuleDataManifest, SyntheticLoadNeedsNoImage) {
  // Fills the block that Data() returns without any console memory, so code reading it can be
  // tested without an image.
  LoadSynthetic();
  EXPECT_EQ(Data().kFireworkPresetFiles, Synthetic().kFireworkPresetFiles);
  EXPECT_EQ(Data().fireworkPresets[17].tiers[3].trailSpriteIndex,
            Synthetic().fireworkPresets[17].tiers[3].trailSpriteIndex);
  EXPECT_EQ(Data().kClearDepth, 1.0f);
}

}  // namespace
}  // namespace game::md
