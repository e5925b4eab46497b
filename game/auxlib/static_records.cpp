/*
 * Builds a pair of statically stored records that point at each other, and flattens such a pair
 * into word arrays where each link becomes a console address. Both initialisers work on one shared
 * pair, and the list step has to run second: the entry step clears the whole entry, so running it
 * later would erase the link back to the list.
 */
#include "game/auxlib/static_records.h"

namespace game::auxlib {
namespace {

constexpr uint32_t kNumberShift = 7;
constexpr uint32_t kNumberMask = 0x7Fu;
constexpr uint32_t kEntryFlag = 0x400000u;
constexpr uint32_t kListFlag = 0x80000000u;

}  // namespace

StaticEntry* StaticEntry::Init(StaticEntry* entry, uint32_t number) {
  *entry = StaticEntry{};
  // Masking first keeps a large number out of the flag bit: 113 gives 0x71 << 7 = 0x3880, stored
  // as 0x403880.
  entry->fieldWord = ((number & kNumberMask) << kNumberShift) | kEntryFlag;
  return entry;
}

StaticEntryList* StaticEntryList::InitWith(StaticEntryList* list, StaticEntry* entry) {
  *list = StaticEntryList{};
  list->flagWord = kListFlag;
  list->entry = entry;
  entry->list = list;
  return list;
}

StaticRecordPair& AuxStaticRecords() {
  static StaticRecordPair records;
  return records;
}

void InitStaticEntry() { StaticEntry::Init(&AuxStaticRecords().entry, kStaticEntryNumber); }

void InitStaticEntryList() {
  StaticEntryList::InitWith(&AuxStaticRecords().list, &AuxStaticRecords().entry);
}

std::array<uint32_t, 10> StaticEntryWords(const StaticRecordPair& records) {
  const StaticEntry& entry = records.entry;
  std::array<uint32_t, 10> words{};
  words[0] = entry.word0;
  // Only a link into this same pair counts; a copied pair still pointing at the original's list
  // yields 0.
  words[1] = entry.list == &records.list ? kStaticEntryListAddress : 0;
  words[2] = entry.fieldWord;
  for (size_t k = 0; k < entry.words.size(); ++k) words[3 + k] = entry.words[k];
  return words;
}

std::array<uint32_t, 5> StaticEntryListWords(const StaticRecordPair& records) {
  const StaticEntryList& list = records.list;
  return {list.flagWord, list.words[0], list.words[1], list.words[2],
          list.entry == &records.entry ? kStaticEntryAddress : 0};
}

}  // namespace game::auxlib
