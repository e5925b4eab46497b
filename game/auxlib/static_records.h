// game/auxlib/static_records.h: the auxiliary library's two start-up records, a 40-byte entry
// and the 20-byte list head that holds it. They are the only part of the library the running
// game touches: the static initialisers build them and nothing reads them afterwards, so they
// only have to exist with these contents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace game::auxlib {

struct StaticEntryList;

struct StaticEntry {
  uint32_t word0 = 0;
  StaticEntryList* list = nullptr;
  uint32_t fieldWord = 0;  // bits 7..13 a 7-bit number, bit 22 a flag
  std::array<uint32_t, 7> words{};

  // Clears the record, then stores the low 7 bits of `number` and the flag.
  static StaticEntry* Init(StaticEntry* entry, uint32_t number);
};

struct StaticEntryList {
  uint32_t flagWord = 0;  // bit 31 set
  std::array<uint32_t, 3> words{};
  StaticEntry* entry = nullptr;

  // Clears the record, marks it and links it with `entry` both ways.
  static StaticEntryList* InitWith(StaticEntryList* list, StaticEntry* entry);
};

// The pair in the game's zero-initialised data, entry first.
struct StaticRecordPair {
  StaticEntry entry;
  StaticEntryList list;
};
StaticRecordPair& AuxStaticRecords();

// Where the console keeps the two records, for anything that shows the links as the game has them.
inline constexpr uint32_t kStaticEntryAddress = 0x822EDC54u;
inline constexpr uint32_t kStaticEntryListAddress = 0x822EDC7Cu;
inline constexpr uint32_t kStaticEntryNumber = 113;

// The two initialisers of the game's table, in their order.
void InitStaticEntry();
void InitStaticEntryList();

// The records as ten and five console words, links as console addresses (0 for a null link).
std::array<uint32_t, 10> StaticEntryWords(const StaticRecordPair& records);
std::array<uint32_t, 5> StaticEntryListWords(const StaticRecordPair& records);

}  // namespace game::auxlib
