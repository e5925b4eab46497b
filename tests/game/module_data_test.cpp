/*
 * Checks the game's manifest against a mapped console image, with kMdCheck entries of known value
 * standing for the different types. Tests that need an image build a MappedManifest, which writes
 * the entries' synthetic bytes into console memory, then call LoadFromImage and look at its status
 * or at Data(). That block is shared between tests and a failed load leaves it as it was, so a
 * test that relies on earlier contents must first set them with LoadSynthetic.
 */
#include "game/module_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "runtime/memory/memory.h"

namespace game::md {
namespace {

// A console address space holding the synthetic value of every entry, as the builder lays them
// out, with the pages in [skipBegin, skipEnd) left unmapped.
class MappedManifest {
 public:
  // With the default arguments the whole image is mapped; otherwise it is mapped in two parts
  // around the gap.
  explicit MappedManifest(uint32_t skipBegin = 0, uint32_t skipEnd = 0) {
    auto commit = [&](uint32_t begin, uint32_t end) {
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
    for (const EntryInfo& entry : Entries()) {
      // Only an entry lying wholly in mapped memory is copied; one that reaches into the gap stays
      // unwritten, for the load to find missing.
      if (memory_.IsMapped(entry.address, entry.size)) {
        const std::vector<uint8_t> bytes = SyntheticBytes(entry);
        std::memcpy(memory_.Translate(entry.address), bytes.data(), bytes.size());
      }
    }
  }
  loom::memory::Memory& memory() { return memory_; }

 private:
  loom::memory::Memory memory_;
};

TEST(ModuleDataManifest, EntriesLieInsideTheImageAndShareNoBytes) {
  EXPECT_EQ(LayoutProblem(), "");
}

TEST(ModuleDataManifest, NamesAndSyntheticValuesAreDistinct) {
  std::set<std::string_view> names;
  std::set<std::vector<uint8_t>> values;
  for (const EntryInfo& entry : Entries()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    // Flag and small counter bytes cannot all differ; every wider value must.
    if (entry.size >= 4) {
      // insert reports false when the bytes are already in the set. A duplicate could hide a load
      // that read one entry from the other's address.
      EXPECT_TRUE(values.insert(SyntheticBytes(entry)).second)
          << entry.name << " has the same synthetic bytes as another entry";
    }
  }
  // Entries and aliases share one set of names, and an alias must lead to an existing entry.
  for (const AliasInfo& alias : Aliases()) {
    EXPECT_TRUE(names.insert(alias.alias).second) << alias.alias;
    EXPECT_NE(FindEntry(alias.name), nullptr) << alias.alias << " names no entry";
  }
}

TEST(ModuleDataManifest, EveryEntryReadBackFromTheImageEqualsItsSyntheticValue) {
  MappedManifest image;
  ASSERT_EQ(LoadFromImage(image.memory()), loom::status::kSuccess);
  for (const EntryInfo& entry : Entries()) {
    // encode writes through a bare pointer, so the buffer must already have the entry's full size.
    std::vector<uint8_t> loaded(entry.size);
    entry.encode(Data(), loaded.data());
    EXPECT_EQ(loaded, SyntheticBytes(entry)) << entry.name;
  }
}

TEST(ModuleDataManifest, ValuesAreReadInConsoleOrder) {
  MappedManifest image;
  const loom::memory::Memory& memory = image.memory();
  // Addresses are looked up by name, so these entries can move without a change here.
  const uint32_t word = FindEntry("kMdCheckWord")->address;
  EXPECT_EQ(std::memcmp(memory.Translate(word), "\xC0\xDE\x12\x34", 4), 0);
  EXPECT_EQ(memory.Read32(FindEntry("kMdCheckFloat")->address), 0x3E200000u);           // 0.15625f
  EXPECT_EQ(memory.Read64(FindEntry("kMdCheckDouble")->address), 0xC006000000000000u);  // -2.75
  const uint32_t wide = FindEntry("kMdCheckWideText")->address;
  EXPECT_EQ(memory.Read16(wide), u'w');
  // Character 4 lies 4 * 2 = 8 bytes in.
  EXPECT_EQ(memory.Read16(wide + 8), 0x00E9u);

  ASSERT_EQ(LoadFromImage(memory), loom::status::kSuccess);
  const ModuleData& data = Data();
  EXPECT_EQ(data.kMdCheckByte, 0xA5);
  EXPECT_EQ(data.kMdCheckHalf, 0xBEEF);
  EXPECT_EQ(data.kMdCheckWord, 0xC0DE1234u);
  EXPECT_EQ(data.kMdCheckSigned, -123456);
  EXPECT_EQ(data.kMdCheckFloat, 0.15625f);
  EXPECT_EQ(data.kMdCheckDouble, -2.75);
  EXPECT_EQ(data.kMdCheckTable, (std::array<uint16_t, 4>{0x1101, 0x2202, 0x3303, 0}));
  EXPECT_EQ(data.kMdCheckText, "check text");
  EXPECT_EQ(data.kMdCheckWideText, u"wide\u00E9");
  EXPECT_EQ(data.kMdCheckWordAgain, data.kMdCheckWord);
}

TEST(ModuleDataManifest, TextEndsAtItsTerminatorOrItsCapacity) {
  MappedManifest image;
  const EntryInfo& text = *FindEntry("kMdCheckText");
  const EntryInfo& wide = *FindEntry("kMdCheckWideText");
  uint8_t* bytes = image.memory().Translate(text.address);
  // The zero at index 2 ends the text, so the letters after it must not show up in the result.
  std::memcpy(bytes, "ab\0cdefghijk", text.size);
  ASSERT_EQ(LoadFromImage(image.memory()), loom::status::kSuccess);
  EXPECT_EQ(Data().kMdCheckText, "ab");

  std::memset(bytes, 'x', text.size);  // no terminator: the whole capacity, nothing after it
  // Filling up to the last pair of bytes leaves no terminator, so the result must have exactly
  // wide.size / 2 characters.
  for (uint32_t i = 0; i < wide.size; i += 2) {
    image.memory().Write16(wide.address + i, u'y');
  }
  ASSERT_EQ(LoadFromImage(image.memory()), loom::status::kSuccess);
  EXPECT_EQ(Data().kMdCheckText, std::string(text.size, 'x'));
  EXPECT_EQ(Data().kMdCheckWideText, std::u16string(wide.size / 2, u'y'));
}

TEST(ModuleDataManifest, AnEntryOutsideTheMappedImageIsNamedAndNothingChanges) {
  // Gives the shared block known contents, which the last check needs whichever test ran before.
  LoadSynthetic();
  const EntryInfo& first = *FindEntry("kMdCheckByte");
  // Clearing the low bits rounds down to the start of the page, which needs a page size that is a
  // power of two. With pages of 0x1000 bytes, 8219FF00 would give 8219F000.
  const uint32_t page = first.address & ~(loom::memory::Memory::kPageSize - 1);
  MappedManifest image(page, page + loom::memory::Memory::kPageSize);

  std::string problem;
  EXPECT_EQ(LoadFromImage(image.memory(), &problem), loom::status::kInvalidAddress);
  EXPECT_NE(problem.find("kMdCheckByte at 8219FF00"), std::string::npos) << problem;
  EXPECT_EQ(Data().kMdCheckText, "check text");  // the block keeps what it held
}

TEST(ModuleDataManifest, MemoryThatMayNotBeReadCountsAsMissing) {
  MappedManifest image;
  const EntryInfo& entry = *FindEntry("kMdCheckByte");
  const uint32_t page = entry.address & ~(loom::memory::Memory::kPageSize - 1);
  loom::memory::Memory& memory = image.memory();
  // The image was committed as one range from its base, so it is released before its parts get
  // different protection.
  ASSERT_TRUE(memory.Decommit(kImageBase));
  ASSERT_TRUE(memory.Commit(kImageBase, page - kImageBase, loom::memory::Protect::kRead));
  // The page is committed but unreadable, and the load must report that with the same status as an
  // unmapped one.
  ASSERT_TRUE(memory.Commit(page, loom::memory::Memory::kPageSize, loom::memory::Protect::kNone));
  EXPECT_EQ(LoadFromImage(memory), loom::status::kInvalidAddress);
}

TEST(ModuleDataManifest, SyntheticLoadNeedsNoImage) {
  LoadSynthetic();
  EXPECT_EQ(Data().kMdCheckText, Synthetic().kMdCheckText);
  // The literal pins the value itself, where the line above only shows that the two blocks agree.
  EXPECT_EQ(Data().kMdCheckWordAgain, 0xC0DE1234u);
}

}  // namespace
}  // namespace game::md
